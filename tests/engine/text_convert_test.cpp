/*
 * These tests cover conversion between UTF-8 and UTF-16 under a limit of 4095 code units or bytes.
 * Input of 4095 or more is cut to whole characters and reported once through the sink as a
 * warning. Backslash paths are turned into filesystem paths, and a UTF-8 check rejects malformed
 * sequences.
 */
#include "tavrune/text_convert.h"

#include <gtest/gtest.h>

#include "recording_sink.h"

namespace tavrune {
namespace {

using test::RecordingSink;

TEST(Utf8ToWide, LengthLimitTable) {
    struct Case {
        std::size_t units;
        bool warned;
        std::size_t returned;
    } cases[] = {{0, false, 0}, {4094, false, 4094}, {4095, true, 4095}, {5000, true, 4095}};
    for (const Case& c : cases) {
        RecordingSink sink;
        const std::string input(c.units, 'a');
        const std::u16string result = Utf8ToWide(input, sink);
        EXPECT_EQ(result.size(), c.returned) << c.units;
        ASSERT_EQ(sink.Messages().size(), c.warned ? 1u : 0u) << c.units;
        if (c.warned) {
            // The warning quotes the whole input, not the shortened result.
            EXPECT_EQ(sink.Messages()[0].text, "Too long: \"" + input + "\"");
            EXPECT_EQ(sink.Messages()[0].caption, "Warning");
            EXPECT_EQ(sink.Messages()[0].icon, MessageIcon::Warning);
        }
    }
}

TEST(Utf8ToWide, NeverCutsASurrogatePair) {
    RecordingSink sink;
    // 4094 ASCII units, then a character outside the BMP (two units): the pair would
    // straddle the limit, so it is dropped whole.
    const std::string input = std::string(4094, 'a') + "\xF0\x9F\x98\x80" + "tail";
    const std::u16string result = Utf8ToWide(input, sink);
    // Only the 4094 ASCII units survive; the pair and the tail are dropped, with one warning.
    EXPECT_EQ(result.size(), 4094u);
    EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(Utf8ToWide, DecodesMultilingualText) {
    RecordingSink sink;
    EXPECT_EQ(Utf8ToWide("data\\\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.dat", sink),
              u"data\\карта.dat");
    EXPECT_TRUE(sink.Messages().empty());
}

// The limit counts UTF-8 bytes. 2047 two-byte letters fill 4094 bytes, and a 2048th would make
// 4096, over 4095, so 3000 letters are cut to 2047. Three-byte characters fit 1365 times, which is
// exactly 4095 bytes.
TEST(WideToUtf8, LengthLimitTable) {
    struct Case {
        std::u16string input;
        bool warned;
        std::size_t bytes;
    } cases[] = {
        {u"", false, 0},
        {std::u16string(4094, u'a'), false, 4094},
        {std::u16string(2047, u'ж'), false, 4094},      // exactly 4094 bytes
        {std::u16string(4095, u'a'), true, 4095},
        {std::u16string(3000, u'ж'), true, 4094},       // 6000 bytes: 2047 whole letters
        {std::u16string(1500, u'€'), true, 4095},        // 3-byte characters: 1365 whole
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const std::string result = WideToUtf8(c.input, sink);
        EXPECT_EQ(result.size(), c.bytes) << c.input.size();
        EXPECT_EQ(sink.Messages().size(), c.warned ? 1u : 0u) << c.input.size();
        // Each result is still valid UTF-8, so a cut never splits a multi-byte sequence.
        EXPECT_TRUE(IsValidUtf8(result));
    }
}

TEST(WideToUtf8, WarningShowsTheInput) {
    RecordingSink sink;
    const std::u16string input(3000, u'ж');
    WideToUtf8(input, sink);
    ASSERT_EQ(sink.Messages().size(), 1u);
    // The warning quotes the full input converted to UTF-8, not the cut 4094 bytes.
    EXPECT_EQ(sink.Messages()[0].text, "Too long: \"" + ToUtf8(input) + "\"");
}

TEST(FileSystemPath, BackslashesBecomeSlashes) {
    // Only backslashes are replaced; a name with no separator passes through unchanged.
    EXPECT_EQ(ToFileSystemPath(u"data\\maps\\a.dat"), std::filesystem::path("data/maps/a.dat"));
    EXPECT_EQ(ToFileSystemPath(u"plain.txt"), std::filesystem::path("plain.txt"));
}

TEST(Utf8Validation, Table) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // U+FFFD itself
    EXPECT_FALSE(IsValidUtf8("\xC3"));         // cut sequence
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
}

}  // namespace
}  // namespace tavrune
