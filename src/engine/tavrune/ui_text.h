#pragma once
// Texts that the engine asks a user interface to show. A text may name entries of the
// current language texts; those are looked up only when the text is shown, on the window
// thread, because a language switch refills the list while an update run goes on.

#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

using LanguageTexts = std::vector<std::string>;  // UTF-8 entries of one language block

// An entry that holds "%s" takes the argument in its place; any other entry is followed by it.
std::string ComposeEntry(std::string_view entry, std::string_view argument);

// Recovers the argument from a caption built by ComposeEntry(entry, argument).
// Returns the whole caption when it was not built from this entry.
std::string RecoverArgument(std::string_view caption, std::string_view entry);

class UiText {
public:
    UiText() = default;
    static UiText Literal(std::string text);
    // Entry `index` of the language texts, composed with `argument` (ComposeEntry).
    static UiText Entry(int index, std::string argument = {});

    UiText& Append(const UiText& other);
    UiText& AppendLiteral(std::string text);

    // Builds the text with the given language texts. An index outside the list gives "".
    std::string Resolve(const LanguageTexts& texts) const;

    bool Empty() const { return pieces_.empty(); }
    // The entry index when the whole text is one entry, -1 otherwise.
    int SingleEntry() const;

    bool operator==(const UiText&) const = default;

private:
    struct Piece {
        int entry = -1;        // -1: `text` is literal; otherwise `text` is the entry's argument
        std::string text;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> pieces_;
};

}  // namespace tavrune
