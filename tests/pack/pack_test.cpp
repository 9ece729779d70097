/*
 * Tests the image pack format through BuildPack and ParsePack and through the TPngPack reader.
 * Helpers make deterministic pictures and encode them as PNG. Seal repeats a builder's digest,
 * scramble and append steps on a hand-made payload, so a broken index still passes the digest and
 * fails on structure. Round-trip tests check stored bytes, decoded pictures, index order and
 * repeated ids. For damaged or malformed packs, ParsePack must throw PackError and TPngPack's
 * loader must end the process with exit code 1, checked as death tests.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "tavrune/pack/pack_format.h"
#include "tavrune/pack/png_pack.h"

namespace tavrune {
namespace {

// The PNG is encoded in memory and returned as plain bytes for a PackImage.
std::vector<std::uint8_t> PngBytes(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

QImage Picture(int width, int height, QImage::Format format, QRgb variant) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Every channel depends only on the coordinates and the variant and wraps with & 0xFF.
            // For example, x=40 with red 1 gives 281 & 0xFF = 25. RGB32 pictures drop the alpha
            // term.
            image.setPixel(x, y,
                           qRgba((x * 7 + qRed(variant)) & 0xFF, (y * 13 + qGreen(variant)) & 0xFF,
                                 (x ^ y ^ qBlue(variant)) & 0xFF, (x * y + qAlpha(variant)) & 0xFF));
        }
    }
    return image;
}

// Scrambles a plain payload with its own digest and appends it, as a builder does; lets tests
// make packs whose index is wrong but whose digest is right.
std::vector<std::uint8_t> Seal(std::vector<std::uint8_t> payload) {
    // The digest is taken over the plain payload before scrambling and is appended after it,
    // giving the 20-byte trailer the damage cases count back from.
    const auto digest = ComputeSha1(payload);
    ApplyPackPattern(payload, digest);
    payload.insert(payload.end(), digest.begin(), digest.end());
    return payload;
}

void PutRecord(std::vector<std::uint8_t>& out, std::int32_t id, std::int32_t offset) {
    // A record is three 32-bit little-endian words: id, zero, offset, 12 bytes in all. A negative
    // offset keeps its two's-complement bits, so -12 is written as F4 FF FF FF.
    for (std::int32_t value : {id, 0, offset}) {
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
        }
    }
}

TEST(ImagePack, EveryImageComesBackBitIdentical) {
    const std::vector<QImage> pictures = {
        Picture(1092, 704, QImage::Format_ARGB32, qRgba(1, 2, 3, 4)),
        Picture(200, 47, QImage::Format_ARGB32, qRgba(9, 8, 7, 200)),
        Picture(661, 18, QImage::Format_RGB32, qRgba(5, 5, 5, 255)),
        Picture(19, 12, QImage::Format_RGB32, qRgba(40, 50, 60, 255))
            .convertToFormat(QImage::Format_Indexed8),
    };
    std::vector<PackImage> images;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Ids are i-1, so the four pictures get -1, 0, 1 and 2.
        images.push_back({static_cast<std::int32_t>(i) - 1, PngBytes(pictures[i])});
    }
    const auto bytes = BuildPack(images);
    // ParsePack yields the unscrambled payload, which the byte-for-byte check compares against.
    const auto parsed = ParsePack(bytes);

    TPngPack pack;
    pack.LoadFromBytes(bytes);
    ASSERT_EQ(pack.Entries().size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The index is read backwards: the last image's record comes first.
        const TEntry& entry = pack.Entries()[images.size() - 1 - i];
        EXPECT_EQ(entry.Id, images[i].id);
        // The bounds check comes first, so a wrong offset fails the test instead of reading past
        // the payload.
        ASSERT_LE(entry.Offset + images[i].png.size(), parsed.payload.size());
        EXPECT_TRUE(std::equal(images[i].png.begin(), images[i].png.end(),
                               parsed.payload.begin() + entry.Offset))
            << "PNG file " << i << " is stored byte for byte";
        QImage decoded;
        pack.GetImage(images[i].id, decoded);
        // PNG is lossless, so even the palette picture compares equal after decoding.
        EXPECT_EQ(decoded, pictures[i]) << "image " << i;
    }
    // The first image starts the payload, and its record is the last one read.
    EXPECT_EQ(pack.Entries().back().Offset, 0);
}

TEST(ImagePack, SingleImageHasOneRecordAtOffsetZero) {
    const auto bytes =
        BuildPack(std::vector<PackImage>{{-1, PngBytes(Picture(3, 2, QImage::Format_ARGB32, 0))}});
    TPngPack pack;
    pack.LoadFromBytes(bytes);
    ASSERT_EQ(pack.Entries().size(), 1u);
    EXPECT_EQ(pack.Entries()[0].Id, -1);
    EXPECT_EQ(pack.Entries()[0].Offset, 0);
}

TEST(ImagePack, LaterRecordWinsForARepeatedId) {
    const QImage first = Picture(4, 4, QImage::Format_ARGB32, qRgba(1, 1, 1, 1));
    const QImage second = Picture(5, 3, QImage::Format_ARGB32, qRgba(2, 2, 2, 2));
    const auto bytes =
        BuildPack(std::vector<PackImage>{{7, PngBytes(first)}, {7, PngBytes(second)}});
    TPngPack pack;
    pack.LoadFromBytes(bytes);
    QImage got;
    pack.GetImage(7, got);
    // With two records for id 7, the second picture is the one returned.
    EXPECT_EQ(got, second);
}

TEST(ImagePack, MissingIdRaisesAndLeavesTheImageAlone) {
    const auto bytes =
        BuildPack(std::vector<PackImage>{{1, PngBytes(Picture(2, 2, QImage::Format_ARGB32, 0))}});
    TPngPack pack;
    pack.LoadFromBytes(bytes);
    QImage target = Picture(6, 6, QImage::Format_ARGB32, qRgba(3, 3, 3, 3));
    const QImage before = target;
    try {
        // On a missing id the target keeps its old picture and the message is exact.
        pack.GetImage(2, target);
        FAIL() << "expected an exception";
    } catch (const PackError& error) {
        EXPECT_STREQ(error.what(), "No such image!");
    }
    EXPECT_EQ(target, before);

    TPngPack empty;
    // A pack that has loaded nothing throws too.
    EXPECT_THROW(empty.GetImage(1, target), PackError);
}

TEST(ImagePack, LoadingAgainStartsFromEmpty) {
    const auto bytes =
        BuildPack(std::vector<PackImage>{{1, PngBytes(Picture(2, 2, QImage::Format_ARGB32, 0))},
                                         {2, PngBytes(Picture(3, 3, QImage::Format_ARGB32, 0))}});
    TPngPack pack;
    pack.LoadFromBytes(bytes);
    // The second load replaces the first, so the count is 2, not 4.
    pack.LoadFromBytes(bytes);
    EXPECT_EQ(pack.Entries().size(), 2u);
    pack.LoadFromResource(QString());  // no name: keeps what it holds
    EXPECT_EQ(pack.Entries().size(), 2u);
}

TEST(ImagePack, BuilderRefusesWhatIsNotAPack) {
    // The builder rejects an empty list, a PNG one byte short and three bytes that are no PNG.
    EXPECT_THROW(BuildPack(std::vector<PackImage>{}), PackError);
    auto truncated = PngBytes(Picture(2, 2, QImage::Format_ARGB32, 0));
    truncated.pop_back();
    EXPECT_THROW(BuildPack(std::vector<PackImage>{{1, truncated}}), PackError);
    EXPECT_THROW(BuildPack(std::vector<PackImage>{{1, {1, 2, 3}}}), PackError);
}

struct DamageCase {
    const char* name;
    long position;  // byte to flip; negative counts from the end
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SingleChangedByte : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SingleChangedByte, EndsTheProcessWithExitCodeOne) {
    auto bytes = BuildPack(
        std::vector<PackImage>{{-1, PngBytes(Picture(30, 20, QImage::Format_ARGB32, 0))},
                               {50, PngBytes(Picture(10, 10, QImage::Format_ARGB32, 1))}});
    // A negative position counts from the end. For example, -1 is the trailer's last byte, -20 its
    // first, -21 the payload's last byte, and -25 lies four bytes before that.
    const long at = GetParam().position < 0 ? static_cast<long>(bytes.size()) + GetParam().position
                                            : GetParam().position;
    // Flipping one low bit anywhere breaks the digest or the structure.
    bytes[static_cast<std::size_t>(at)] ^= 0x01;
    EXPECT_THROW(ParsePack(bytes), PackError);
    TPngPack pack;
    // EXPECT_EXIT runs the load in a child process and accepts any message, requiring only exit
    // code 1.
    EXPECT_EXIT(pack.LoadFromBytes(bytes), ::testing::ExitedWithCode(1), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleChangedByte,
    ::testing::Values(DamageCase{"FirstPayloadByte", 0}, DamageCase{"MiddleOfImage", 100},
                      DamageCase{"IndexRecord", -25}, DamageCase{"LastPayloadByte", -21},
                      DamageCase{"FirstTrailerByte", -20}, DamageCase{"LastTrailerByte", -1}),
    [](const auto& info) { return info.param.name; });

struct MalformedCase {
    const char* name;
    std::vector<std::uint8_t> pack;
};
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// This builds one 2×2 PNG followed by the given records, then seals it, so only the index is
// wrong.
std::vector<std::uint8_t> ImagesThen(
    std::initializer_list<std::pair<std::int32_t, std::int32_t>> records) {
    auto payload = PngBytes(Picture(2, 2, QImage::Format_ARGB32, 0));
    for (const auto& [id, offset] : records) PutRecord(payload, id, offset);
    return Seal(payload);
}

// A second record pointing into the index itself, past the last image's end.
std::vector<std::uint8_t> OffsetIntoIndex() {
    auto payload = PngBytes(Picture(2, 2, QImage::Format_ARGB32, 0));
    const auto indexStart = static_cast<std::int32_t>(payload.size());
    PutRecord(payload, 1, 0);
    // indexStart+4 points four bytes into the first record, inside the index.
    PutRecord(payload, 2, indexStart + 4);
    return Seal(payload);
}

// This record claims offset 0, but there are no image bytes before the index.
std::vector<std::uint8_t> OnlyIndex() {
    std::vector<std::uint8_t> payload;
    PutRecord(payload, 1, 0);
    return Seal(payload);
}

class MalformedPack : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPack, EndsTheProcessWithExitCodeOne) {
    EXPECT_THROW(ParsePack(GetParam().pack), PackError);
    TPngPack pack;
    EXPECT_EXIT(pack.LoadFromBytes(GetParam().pack), ::testing::ExitedWithCode(1), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPack,
    ::testing::Values(MalformedCase{"Empty", {}},
                      MalformedCase{"ShorterThan32", Seal(std::vector<std::uint8_t>(11, 0))},
                      MalformedCase{"NoOffsetZeroRecord", ImagesThen({{1, 5}, {2, 9}})},
                      MalformedCase{"OffsetPastImages", ImagesThen({{1, 0}, {2, 100000}})},
                      MalformedCase{"OffsetInsideIndex", OffsetIntoIndex()},
                      MalformedCase{"NegativeOffset", ImagesThen({{1, 0}, {2, -12}})},
                      MalformedCase{"IndexWithoutImages", OnlyIndex()}),
    [](const auto& info) { return info.param.name; });

TEST(ImagePack, ResourcePathsIgnoreCase) {
    // Names are upper-cased for the path: "Inter" becomes INTER and "1" stays as it is.
    EXPECT_EQ(RcDataResourcePath("1"), ":/rcdata/1");
    EXPECT_EQ(RcDataResourcePath("Inter"), ":/rcdata/INTER");
}

TEST(ImagePack, MissingResourceEndsTheProcess) {
    TPngPack pack;
    // An unknown resource name ends the process with code 1 rather than throwing.
    EXPECT_EXIT(pack.LoadFromResource("no-such-resource"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace tavrune
