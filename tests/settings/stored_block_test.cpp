/*
 * Tests the settings codec: the enciphered stored form made by MakeStoredBlock and read back by
 * ReadStoredBlockAt, the XOR keying in ApplyKey, the plain layout read by DecodeSettingsBlock and
 * written by EncodeSettingsBlock, text conversion, and FindStoredBlocks scanning an image. The
 * plain block holds three strings, each a two-byte little-endian count of UTF-16 units followed by
 * those units, and every hand-built case below follows that layout. A stored block is a key block,
 * with the marker at kMarkerOffset, followed by the enciphered settings block. The bounds cases
 * sit exactly at the block's end, so one byte more or less flips the result.
 */
#include "tavrune/settings/stored_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tavrune/settings/stamp.h"

namespace tavrune {
namespace {

// Bytes not given stay zero, so every count after the listed bytes reads as zero and those strings
// decode empty.
SettingsBlock BlockOf(std::initializer_list<std::uint8_t> bytes) {
    SettingsBlock block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

TEST(StoredBlock, RoundTripsThreeStringsThroughEncipheredForm) {
    const StoredStrings strings{u"https://news.example/ñ", u"http://127.0.0.1:8080/u/",
                                u"varo_system_en\\tr.exe"};
    const auto stored = MakeStoredBlock(strings);
    const auto read = ReadStoredBlockAt(stored, 0);
    EXPECT_EQ(read.NewsUrl, strings.NewsUrl);
    EXPECT_EQ(read.BaseUrl, strings.BaseUrl);
    EXPECT_EQ(read.ClientExe, strings.ClientExe);
}

// The first kMarkerOffset bytes can differ between two calls on the same strings only if each call
// draws its own key; the marker, by contrast, must be identical in every block.
TEST(StoredBlock, FreshKeyEachTimeAndMarkerAtTheKeyBlocksEnd) {
    const StoredStrings strings{u"a", u"b/", u"c"};
    const auto first = MakeStoredBlock(strings);
    const auto second = MakeStoredBlock(strings);
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + kMarkerOffset, second.begin()));
    const auto marker = StoredBlockMarker();
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), first.begin() + kMarkerOffset));
}

// Key bytes i*7+1 (wrapping at 256) and block bytes i make each position distinct, so a wrong key
// index or a skipped byte fails at that position.
TEST(StoredBlock, DecipheringXorsByteIWithKeyByteIModulo512) {
    KeyBlock key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    SettingsBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    const auto out = ApplyKey(key, block);
    for (std::size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(out[i], block[i] ^ key[i % 512]) << i;
    }
}

// One decode case: when ok is false, decoding must throw SettingsError and news is not checked.
struct ReadCase {
    const char* name;
    SettingsBlock block;
    bool ok;
    std::u16string news;
};
// gtest calls this to print a failing parameter, showing only its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadBlockStrings : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBlockStrings, ReadsOrRefuses) {
    const auto& c = GetParam();
    if (c.ok) {
        EXPECT_EQ(DecodeSettingsBlock(c.block).NewsUrl, c.news);
    } else {
        EXPECT_THROW(DecodeSettingsBlock(c.block), SettingsError);
    }
}

SettingsBlock LastStringFillsBlockExactly() {
    // 2 + 2 + 2 + 2*84 = 174: the third string's units end one byte before the block's end.
    SettingsBlock block{};
    // The first two counts stay zero, so the third count sits at offset 4 and NewsUrl decodes
    // empty.
    block[4] = 84;
    return block;
}

SettingsBlock ThirdStringOneUnitTooLong() {
    SettingsBlock block{};
    block[4] = 85;  // needs 170 bytes from offset 6 (block has 169 left)
    return block;
}

// The lambda turns each case name into the test name. In CountZeroTakesTwoBytes, "A" is one unit
// and the zero counts at offsets 4 and 6 still use two bytes each. LittleEndianUnits reads 0x31,
// 0x06 low byte first as unit 0x0631. SurrogatePair joins units 0xD83D and 0xDE00 into one code
// point, while a lone half is refused. CountRunsPastEnd asks for 65535 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBlockStrings,
    ::testing::Values(
        ReadCase{"AllEmpty", SettingsBlock{}, true, u""},
        ReadCase{"CountZeroTakesTwoBytes", BlockOf({1, 0, 'A', 0, 0, 0, 0, 0}), true, u"A"},
        ReadCase{"LittleEndianUnits", BlockOf({1, 0, 0x31, 0x06}), true, u"\u0631"},
        ReadCase{"SurrogatePair", BlockOf({2, 0, 0x3D, 0xD8, 0x00, 0xDE}), true, u"\U0001F600"},
        ReadCase{"ExactFit", LastStringFillsBlockExactly(), true, u""},
        ReadCase{"CountRunsPastEnd", BlockOf({0xFF, 0xFF}), false, u""},
        ReadCase{"ThirdRunsPastEnd", ThirdStringOneUnitTooLong(), false, u""},
        ReadCase{"LoneHighSurrogate", BlockOf({1, 0, 0x00, 0xD8}), false, u""},
        ReadCase{"LoneLowSurrogate", BlockOf({1, 0, 0x00, 0xDC}), false, u""}),
    [](const auto& info) { return info.param.name; });

TEST(StoredBlock, CountPrefixAtTheVeryEndIsRefused) {
    // Two strings fill the block up to its last byte: the third count has one byte left.
    SettingsBlock block{};
    block[0] = 86;  // 2 + 172 = 174 bytes; the second count would need bytes 174 and 175
    // Every other byte is zero, so only the count that lacks its second byte can make decoding
    // throw.
    EXPECT_THROW(DecodeSettingsBlock(block), SettingsError);
}

// 84 units take 2 + 168 bytes; with two empty strings the total is 174 and fits the 175-byte
// block, but a one-unit second string makes it 176 and is refused. A lone surrogate is refused
// even though it would fit.
TEST(StoredBlock, EncodeRefusesWhatDoesNotFit) {
    const std::u16string units84(84, u'x');
    EXPECT_NO_THROW(EncodeSettingsBlock({units84, u"", u""}, {}));
    EXPECT_THROW(EncodeSettingsBlock({units84, u"/", u""}, {}), SettingsError);
    EXPECT_THROW(EncodeSettingsBlock({u"\xD800", u"/", u""}, {}), SettingsError);
}

// The round trip must give back the exact UTF-8 bytes, each listed malformed input must throw
// rather than be replaced, and a lone low surrogate must throw in the other direction.
TEST(TextConversion, Utf8AndUtf16AgreeAndRejectMalformedInput) {
    const std::string utf8 = "ابدأ \xF0\x9F\x98\x80 é";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xFF", "\xF4\x90\x80\x80"}) {
        EXPECT_THROW(Utf8ToUtf16(bad), SettingsError) << bad;
    }
    EXPECT_THROW(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), SettingsError);
}

// FindStoredBlocks returns the offset where each whole stored block begins: 100 here, just after
// the filler, and the trailing zeros do not count as another block.
TEST(FindStoredBlocks, CountsCompleteBlocksOnly) {
    const StoredStrings strings{u"n", u"b/", u"c"};
    const auto block = MakeStoredBlock(strings);
    std::vector<std::uint8_t> image(100, 0xAA);
    EXPECT_TRUE(FindStoredBlocks(image).empty());

    image.insert(image.end(), block.begin(), block.end());
    image.resize(image.size() + 50, 0);
    EXPECT_EQ(FindStoredBlocks(image), std::vector<std::size_t>{100});

    image.insert(image.end(), block.begin(), block.end());
    EXPECT_EQ(FindStoredBlocks(image).size(), 2u);

    // A marker without room for the enciphered block after it is not a block.
    const auto marker = StoredBlockMarker();
    // The marker sits where a real block's would, but 600 bytes leave no room for the enciphered
    // block after it.
    std::vector<std::uint8_t> truncated(600, 0);
    std::copy(marker.begin(), marker.end(), truncated.begin() + kMarkerOffset);
    EXPECT_TRUE(FindStoredBlocks(truncated).empty());
}

}  // namespace
}  // namespace tavrune
