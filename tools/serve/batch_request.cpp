/*
 * Turns the body of a batched download request into checked names. ParseBatchBody walks the form
 * pairs split on "&", percent-decodes each key with DecodeFormComponent and keeps the decoded
 * value of the last "files" pair. It then bzip2-decompresses that value within
 * limits.max_list_bytes, splits the text on "*" and checks each name. Every failure returns a
 * BatchNames with no names and a refusal that starts with "Bad request: ", which the caller sends
 * as the reply text.
 */
#include "batch_request.h"

#include "bzip2_stream.h"
#include "relative_path.h"

namespace tavrune {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

BatchNames Refuse(std::string why) { return BatchNames{{}, "Bad request: " + std::move(why)}; }

}  // namespace

std::optional<std::string> DecodeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // A "%" with fewer than two characters after it gets -1 here, so a trailing "%4" is
            // refused instead of read past the end; "%2a" gives 2 * 16 + 10 = 42, the byte "*".
            int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

BatchNames ParseBatchBody(std::string_view body, const BatchLimits& limits) {
    // Decode only the "files" field (the last one when repeated), refusing malformed escapes.
    std::size_t field_start = std::string_view::npos;
    std::optional<std::string> value;
    std::size_t start = 0;
    // The "<=" lets an empty body, or the empty pair after a trailing "&", be looked at once; the
    // loop only leaves through the break when no "&" remains.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        std::string_view pair = body.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t eq = pair.find('=');
        if (DecodeFormComponent(pair.substr(0, eq)) == std::optional<std::string>("files")) {
            field_start = start;
            // A later "files" pair overwrites an earlier one; a pair without "=" counts as an
            // empty value and is refused below as no list.
            value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                 : DecodeFormComponent(pair.substr(eq + 1));
            if (!value) {
                return Refuse("the file list is not properly escaped");
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (field_start == std::string_view::npos || !value || value->empty()) {
        return Refuse("no file list (form field \"files\")");
    }
    std::string list;
    switch (DecompressBounded(*value, limits.max_list_bytes, list)) {
        case DecompressStatus::kOk:
            break;
        case DecompressStatus::kNotBzip2:
            return Refuse("the file list is not bzip2 data");
        case DecompressStatus::kTooLarge:
            return Refuse("the file list is too long");
        case DecompressStatus::kCorrupt:
        case DecompressStatus::kTruncated:
            return Refuse("the file list is damaged");
    }
    BatchNames result;
    std::size_t pos = 0;
    for (;;) {
        std::size_t star = list.find('*', pos);
        std::string name =
            list.substr(pos, star == std::string::npos ? std::string::npos : star - pos);
        // Counted before the push, so exactly max_names names pass and one more is refused.
        if (result.names.size() >= limits.max_names) {
            return Refuse("too many names in the file list");
        }
        // A trailing "*" leaves an empty last name, which fails here, as does a bare ".bz2".
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".bz2") != 0) {
            return Refuse("only .bz2 streams can be requested");
        }
        if (!SplitRelativePath(name)) {
            return Refuse("a name in the file list is not a relative path");
        }
        result.names.push_back(std::move(name));
        if (star == std::string::npos) {
            break;
        }
        pos = star + 1;
    }
    return result;
}

}  // namespace tavrune
