/*
 * Checks the manifest text format in four ways. WriteManifest must reproduce the producer's layout
 * byte for byte. ReadManifest must give back what WriteManifest wrote. Malformed input must raise
 * ManifestReadError. Timestamps are written as the 16 hex digits of a double's bits.
 */
#include "manifest_format.h"

#include <gtest/gtest.h>

namespace tavrune {
namespace {

TEST(ManifestFormat, WritesOneEntryPerLineInTheProducerOrder) {
    Manifest manifest;
    manifest.self = SelfEntry{"launcher.exe", 1234, "00112233445566778899aabbccddeeff"};
    // The fields in order are critical, once, path, size, hash and timestamp; the expected text
    // escapes only "&", so backslash, apostrophe and ">" pass through unchanged.
    manifest.entries.push_back(
        {true, false, "data\\R&D.pak", 10, "ffeeddccbbaa99887766554433221100", 0x41d0000000000000});
    // With no timestamp the attribute is left out, and a true once adds once="once" after the
    // hash.
    manifest.entries.push_back(
        {false, true, "a'b>c.txt", 14, "d41d8cd98f00b204e9800998ecf8427e", std::nullopt});
    EXPECT_EQ(
        WriteManifest(manifest),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<files>\n"
        "<self path=\"launcher.exe\" size=\"1234\" hash=\"00112233445566778899aabbccddeeff\" />\n"
        "<critical path=\"data\\R&amp;D.pak\" size=\"10\" "
        "hash=\"ffeeddccbbaa99887766554433221100\" timestamp=\"41d0000000000000\" />\n"
        "<normal path=\"a'b>c.txt\" size=\"14\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" "
        "once=\"once\" />\n"
        "</files>\n");
}

TEST(ManifestFormat, ReadsBackWhatItWrote) {
    Manifest manifest;
    manifest.entries.push_back(
        {false, true, "x&y\\z", 99, "0123456789abcdef0123456789abcdef", 0x41dac873af8c78fd});
    // No self entry was set, so none may appear after the round trip.
    Manifest read = ReadManifest(WriteManifest(manifest));
    EXPECT_FALSE(read.self);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].path, "x&y\\z");
    EXPECT_TRUE(read.entries[0].once);
    EXPECT_FALSE(read.entries[0].critical);
    EXPECT_EQ(read.entries[0].size, 99);
    EXPECT_EQ(read.entries[0].timestamp, 0x41dac873af8c78fdull);
}

TEST(ManifestFormat, RefusesWhatItCannotTrust) {
    // In order: empty input, a hash that is not hex, a timestamp with a 0x prefix, and a document
    // cut off inside an element.
    for (const char* xml :
         {"", "<files><normal path=\"a\" size=\"1\" hash=\"xyz\" /></files>",
          "<files><normal path=\"a\" size=\"1\" "
          "hash=\"0123456789abcdef0123456789abcdef\" timestamp=\"0x1\" /></files>",
          "<files><normal"}) {
        EXPECT_THROW(ReadManifest(xml), ManifestReadError) << xml;
    }
}

TEST(ManifestFormat, TimestampsAreTheBitsOfADouble) {
    EXPECT_EQ(FormatTimestamp(TimestampBits(1.0)), "3ff0000000000000");
    // Upper-case hex is accepted; the parsed bits, taken as seconds, equal those of the lower-case
    // literal.
    EXPECT_EQ(TimestampSeconds(*ParseTimestampHex("41DAC873AF8C78FD")),
              TimestampSeconds(0x41dac873af8c78fdull));
    // Leading zeros beyond 16 digits are accepted while the value fits; 17 significant digits, no
    // digits or an inner space give no value.
    EXPECT_EQ(ParseTimestampHex("0000000000000000001"), 1u);
    EXPECT_FALSE(ParseTimestampHex(""));
    EXPECT_FALSE(ParseTimestampHex("12345678901234567"));
    EXPECT_FALSE(ParseTimestampHex("12 4"));
}

}  // namespace
}  // namespace tavrune
