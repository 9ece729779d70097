/*
 * Handles manifest file records: hex MD5 parsing and printing, hex timestamp parsing, and
 * timestamp conversion between a double and its 64-bit pattern. Paths are ordered by one ICU
 * collator, created on first use and shared by the whole process. Its locale comes from the POSIX
 * environment variables, and it compares at secondary strength. ComparePaths, PathSortKey and
 * FileLess all use that collator, so every ordering agrees.
 */
#include "tavrune/file_record.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "tavrune/errors.h"

namespace tavrune {
namespace {

// Returns -1 for any character that is not a hex digit, in either case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// digits must hold at least two characters per hash byte. Both callers guarantee 32.
void DecodeHash(std::string_view digits, std::string_view wholeText, Md5Digest& hash) {
    for (std::size_t i = 0; i < hash.size(); ++i) {
        const int high = HexValue(digits[2 * i]);
        const int low = HexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) throw InvalidHashError(std::string(wholeText));
        // For example, "a7" gives 10 * 16 + 7 = 167.
        hash[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
}

// The locale whose collation orders paths: the first of LC_ALL, LC_COLLATE and LANG that is
// set, as POSIX resolves the collation category ("de_DE.UTF-8" -> "de_DE").
icu::Locale CollationLocale() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            std::string id(value);
            // Cuts the codeset and modifier off the value. For example, "de_DE@euro" gives
            // "de_DE".
            id = id.substr(0, id.find_first_of(".@"));
            if (id == "C" || id == "POSIX") return icu::Locale::getRoot();
            return icu::Locale(id.c_str());
        }
    }
    return icu::Locale::getRoot();
}

// One collator for the process, created on first use. ICU collators may be used for
// comparisons from several threads at once.
const icu::Collator& PathCollator() {
    // The C++ language makes this static's initialisation run once, even when several threads call
    // it first.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(CollationLocale(), status));
        // An unusable locale falls back to the root collation rules.
        if (U_FAILURE(status) || !c) {
            status = U_ZERO_ERROR;
            c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        TAVRUNE_CHECK(c && U_SUCCESS(status), "Collator::createInstance(locale) succeeds",
                      "Units\\file_utils");
        // Secondary strength: letter case is ignored, accents are not.
        c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    return *collator;
}

}  // namespace

File::File(bool critical, bool once, std::u16string path, std::string_view hashText,
           std::int64_t size, std::uint64_t timestamp)
    : critical(critical), once(once), path(std::move(path)), size(size), timestamp(timestamp) {
    // The lenient parse accepts text after the first 32 hex digits.
    ParseHashLenient(hashText, hash);
}

double File::TimestampValue() const { return TimestampToDouble(timestamp); }

// Timestamps travel as the raw bits of a double, which these casts reinterpret in both directions.
double TimestampToDouble(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t DoubleToTimestamp(double value) { return std::bit_cast<std::uint64_t>(value); }

void ParseHash(std::string_view text, Md5Digest& hash) {
    // Needs exactly 32 hex digits.
    if (text.size() != 32) throw InvalidHashError(std::string(text));
    DecodeHash(text, text, hash);
}

void ParseHashLenient(std::string_view text, Md5Digest& hash) {
    // Needs at least 32 characters; anything after them is ignored.
    if (text.size() < 32) throw InvalidHashError(std::string(text));
    DecodeHash(text.substr(0, 32), text, hash);
}

std::string HashToHex(const Md5Digest& hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (std::uint8_t byte : hash) {
        // The high nibble comes first, in lowercase. For example, byte 167 gives "a7".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

std::uint64_t ParseTimestamp(std::string_view text) {
    // The value is read as "0x" followed by the text, so the error names that whole text.
    const auto fail = [&] { return ConversionError("0x" + std::string(text)); };
    std::size_t first = 0;
    while (first < text.size() && text[first] == '0') ++first;
    // Leading zeros do not count toward the 16-digit limit, so "0000000000000000001" is accepted.
    // Seventeen significant digits would overflow and are rejected, as is empty text.
    if (text.empty() || text.size() - first > 16) throw fail();
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexValue(c);
        if (digit < 0) throw fail();
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// At secondary strength, "A.txt" and "a.txt" compare as equal, while "e" and "é" do not.
int ComparePaths(std::u16string_view a, std::u16string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = PathCollator().compare(
        a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

// getSortKey returns the length it needs, including a terminating zero. A short buffer is grown
// and the call repeated. For example, 80 needed against 64 available resizes to 80, and the second
// call yields a 79-byte key.
std::string PathSortKey(std::u16string_view path) {
    const icu::Collator& collator = PathCollator();
    std::string key(64, '\0');
    for (;;) {
        const int32_t needed = collator.getSortKey(path.data(), static_cast<int32_t>(path.size()),
                                                   reinterpret_cast<uint8_t*>(key.data()),
                                                   static_cast<int32_t>(key.size()));
        if (needed <= static_cast<int32_t>(key.size())) {
            key.resize(needed > 0 ? needed - 1 : 0);  // without the terminating zero
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

// An ordered container using this treats paths that differ only in letter case as the same entry.
bool FileLess::operator()(const File& a, const File& b) const {
    return ComparePaths(a.path, b.path) < 0;
}

}  // namespace tavrune
