/*
 * Tests three HTTP helpers: finding a content length in a raw header line, the MB and GB size
 * texts for the manifest and the file table, and the speed text with decimal units.
 */
#include "tavrune/http_transfer.h"

#include <gtest/gtest.h>

namespace tavrune {
namespace {

// The header name is matched in any letter case and anywhere in the line, followed by spaces or
// tabs and a signed number. The result is empty when no number follows or the header is a
// different one.
TEST(ContentLength, AnyLetterCaseAndOnlyWithANumber) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> length;
    } cases[] = {
        {"Content-Length: 1234\r\n", 1234},
        {"content-length: 1234\r\n", 1234},   // HTTP/2 delivers names in lower case
        {"CONTENT-LENGTH:\t77\r\n", 77},
        {"Content-Length:   -5\r\n", -5},
        {"X-Original-Content-Length: 9\r\n", 9},  // anywhere in the line
        {"Content-Length: \r\n", std::nullopt},
        {"Content-Length: abc\r\n", std::nullopt},
        {"Content-Type: text/xml\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseContentLength(c.line), c.length) << c.line;
}

TEST(SizeTexts, ManifestAndFileTable) {
    // The manifest text divides by 1,000,000 and shows one decimal, so 1,234,567 bytes gives 1.2
    // and 50 bytes gives 0.0.
    EXPECT_EQ(FormatManifestSizeText(1'234'567, 46'000'000), "1.2 MB of 46.0 MB");
    EXPECT_EQ(FormatManifestSizeText(50, 100), "0.0 MB of 0.0 MB");
    // GB is used only above 1,000,000,000 bytes, and smaller values show whole MB. The percentage
    // is truncated: 12,345,678 of 45,600,000 is 27.07%, shown as 27%. When received is at or above
    // total, the text is "0 MB of 0 MB (100%)".
    struct Case {
        std::uint64_t received, total;
        const char* text;
    } cases[] = {
        {12'345'678, 45'600'000, "12 MB of 46 MB (27%)"},
        {1'000'000'000, 2'000'000'000, "1000 MB of 2.0 GB (50%)"},
        {1'000'000'001, 2'000'000'000, "1.0 GB of 2.0 GB (50%)"},
        {0, 1'000'000'000, "0 MB of 1000 MB (0%)"},
        {5, 0, "0 MB of 0 MB (100%)"},  // a phase with nothing announced
        {100, 100, "0 MB of 0 MB (100%)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFileSizeText(c.received, c.total), c.text);
}

// The unit is chosen before rounding: 999.7 stays in B/s and prints "1000 B/s", and 999,800 stays
// in KB/s as "1000 KB/s". MB/s gets one decimal.
TEST(SpeedText, DecimalUnitsOnTheUnroundedValue) {
    struct Case {
        double speed;
        const char* text;
    } cases[] = {
        {0, "0 B/s"},       {999.7, "1000 B/s"},      {1000, "1 KB/s"},
        {850'000, "850 KB/s"}, {999'800, "1000 KB/s"}, {1'000'000, "1.0 MB/s"},
        {12'345'678, "12.3 MB/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSpeedText(c.speed), c.text) << c.speed;
}

}  // namespace
}  // namespace tavrune
