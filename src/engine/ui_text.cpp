/*
 * Builds UiText values as lists of literal and entry pieces and resolves them against language
 * texts only when shown; ComposeEntry and RecoverArgument work as inverses around one "%s"
 * placeholder.
 */
#include "tavrune/ui_text.h"

namespace tavrune {

std::string ComposeEntry(std::string_view entry, std::string_view argument) {
    std::string result(entry);
    // Only the first "%s" is replaced; any later one stays as text.
    const auto placeholder = result.find("%s");
    if (placeholder == std::string::npos) {
        result.append(argument);
    } else {
        result.replace(placeholder, 2, argument);
    }
    return result;
}

std::string RecoverArgument(std::string_view caption, std::string_view entry) {
    // Without "%s", prefix is the whole entry and suffix is empty, so the argument is whatever
    // follows the entry. Example: entry "Got %s files" and caption "Got 12 files" give prefix "Got
    // ", suffix " files" and argument "12".
    const auto placeholder = entry.find("%s");
    const std::string_view prefix = entry.substr(0, placeholder);
    const std::string_view suffix =
        placeholder == std::string_view::npos ? std::string_view{} : entry.substr(placeholder + 2);
    if (caption.size() >= prefix.size() + suffix.size() && caption.starts_with(prefix) &&
        caption.ends_with(suffix)) {
        return std::string(caption.substr(prefix.size(), caption.size() - prefix.size() - suffix.size()));
    }
    return std::string(caption);
}

UiText UiText::Literal(std::string text) {
    UiText result;
    result.pieces_.push_back({-1, std::move(text)});
    return result;
}

UiText UiText::Entry(int index, std::string argument) {
    UiText result;
    result.pieces_.push_back({index, std::move(argument)});
    return result;
}

UiText& UiText::Append(const UiText& other) {
    pieces_.insert(pieces_.end(), other.pieces_.begin(), other.pieces_.end());
    return *this;
}

UiText& UiText::AppendLiteral(std::string text) {
    pieces_.push_back({-1, std::move(text)});
    return *this;
}

std::string UiText::Resolve(const LanguageTexts& texts) const {
    std::string result;
    for (const Piece& piece : pieces_) {
        if (piece.entry < 0) {
            result += piece.text;
        } else if (static_cast<std::size_t>(piece.entry) < texts.size()) {
            result += ComposeEntry(texts[piece.entry], piece.text);
        }
    }
    return result;
}

int UiText::SingleEntry() const {
    // A single literal piece also gives -1, through its entry field.
    return pieces_.size() == 1 ? pieces_.front().entry : -1;
}

}  // namespace tavrune
