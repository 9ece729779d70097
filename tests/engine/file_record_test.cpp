/*
 * Tests the file record helpers: strict and lenient parsing of hex digests, reading hex timestamps
 * and their error text, the case-insensitive order of a FileSet, and the values of a default File.
 * The table tests pass each call through ErrorOf, so a thrown EngineError becomes its message and
 * a normal return becomes an empty string. Each result is then compared with what the table
 * expects.
 */
#include "tavrune/file_record.h"

#include <gtest/gtest.h>

#include "tavrune/errors.h"

namespace tavrune {
namespace {

constexpr char kHash[] = "00112233445566778899aabbccddeeff";
const Md5Digest kDigest = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// Runs the action and returns the what() text of any EngineError it throws, or an empty string if
// it returns normally. Other exception types are not caught and pass through to the test.
std::string ErrorOf(auto&& action) {
    try {
        action();
    } catch (const EngineError& error) {
        return error.what();
    }
    return "";
}

// Per the table, strict parsing accepts exactly 32 hex digits in either letter case. Lenient
// parsing also accepts the 33-character text. Both reject 31 characters, empty text, a non-hex
// letter, a "0x" prefix and a leading space.
TEST(HashDecoding, StrictAndLenientTable) {
    struct Case {
        std::string text;
        bool strictOk;
        bool lenientOk;
    } cases[] = {
        {kHash, true, true},
        {"00112233445566778899AABBCCDDEEFF", true, true},
        {std::string(kHash) + "0", false, true},  // 33 characters
        {std::string(kHash).substr(0, 31), false, false},
        {"", false, false},
        {"g0112233445566778899aabbccddeeff", false, false},
        {"0x112233445566778899aabbccddeeff", false, false},
        {" 0112233445566778899aabbccddeeff", false, false},
    };
    for (const Case& c : cases) {
        // Each digest starts at zero for every case, so a value left from an earlier case cannot
        // satisfy the check.
        Md5Digest strict{};
        // The failure message is "Invalid hash: " followed by the whole input text, including any
        // extra character.
        EXPECT_EQ(ErrorOf([&] { ParseHash(c.text, strict); }),
                  c.strictOk ? "" : "Invalid hash: " + c.text);
        if (c.strictOk) {
            EXPECT_EQ(strict, kDigest);
        }
        Md5Digest lenient{};
        EXPECT_EQ(ErrorOf([&] { ParseHashLenient(c.text, lenient); }),
                  c.lenientOk ? "" : "Invalid hash: " + c.text);
        if (c.lenientOk) {
            EXPECT_EQ(lenient, kDigest);
        }
    }
    // Hex output is lower case, since it must reproduce kHash exactly.
    EXPECT_EQ(HashToHex(kDigest), kHash);
}

// Up to 16 significant hex digits fit into the 64-bit value, and leading zeros are not counted. A
// 17th significant digit, empty text, whitespace, a prefix or a non-hex letter all fail.
TEST(TimestampReading, Table) {
    struct Case {
        std::string text;
        std::uint64_t value;
        bool ok;
    } cases[] = {
        {"41d9c4b1a0000000", 0x41d9c4b1a0000000, true},
        {"41D9C4B1A0000000", 0x41d9c4b1a0000000, true},
        {"1", 1, true},
        {"0000000000000000000000ff", 0xff, true},   // leading zeros do not count
        {"ffffffffffffffff", 0xffffffffffffffff, true},
        {"8000000000000000", 0x8000000000000000, true},  // negative as an integer, same bits
        {"", 0, false},
        {"10000000000000000", 0, false},  // 17 digits
        {"12 34", 0, false},
        {" 1234", 0, false},
        {"0x1234", 0, false},
        {"12g4", 0, false},
    };
    for (const Case& c : cases) {
        std::uint64_t value = 0;
        const std::string error = ErrorOf([&] { value = ParseTimestamp(c.text); });
        if (c.ok) {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            // The error quotes the input after "0x"; for example, "12g4" gives "'0x12g4' is not a
            // valid integer value".
            EXPECT_EQ(error, "'0x" + c.text + "' is not a valid integer value");
        }
    }
}

// ComparePaths orders paths ignoring letter case, so "Data\A.dat" sorts after "b.txt". Inserting a
// path that differs only in case leaves the first entry in place.
TEST(FileLess, IgnoresLetterCaseAndKeepsFirst) {
    FileSet files;
    files.insert(File(false, false, u"Data\\A.dat", kHash, 1, 0));
    files.insert(File(true, false, u"data\\a.DAT", kHash, 2, 0));
    files.insert(File(false, false, u"b.txt", kHash, 3, 0));
    files.insert(File(false, false, u"a.txt", kHash, 4, 0));
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::u16string> order;
    for (const File& f : files) order.push_back(f.path);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"a.txt", u"b.txt", u"Data\\A.dat"}));
    // Lookup uses the same comparison, so a differently cased key finds the first entry, the one
    // with size 1.
    EXPECT_EQ(files.find(File(false, false, u"DATA\\a.dat", kHash, 0, 0))->size, 1);
    // Case folding also covers non-ASCII letters, but an accented letter and its plain letter stay
    // distinct.
    EXPECT_EQ(ComparePaths(u"Ärger", u"ärger"), 0);
    EXPECT_NE(ComparePaths(u"arger", u"ärger"), 0);
}

// A default-constructed File has all fields zero or empty, and that alone makes IsTerminator true.
TEST(FileRecord, DefaultsAndTerminator) {
    const File file;
    EXPECT_FALSE(file.critical);
    EXPECT_FALSE(file.once);
    EXPECT_TRUE(file.path.empty());
    EXPECT_EQ(file.hash, Md5Digest{});
    EXPECT_EQ(file.size, 0);
    EXPECT_EQ(file.TimestampValue(), 0.0);
    EXPECT_TRUE(file.IsTerminator());
    // The conversion from double to timestamp and back is exact, including the fractional part.
    EXPECT_EQ(TimestampToDouble(DoubleToTimestamp(1765843200.5)), 1765843200.5);
}

}  // namespace
}  // namespace tavrune
