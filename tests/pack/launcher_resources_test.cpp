// The launcher's embedded resources as the build makes them: the image pack holds every
// picture the window asks for, the font is Inter Medium, the controls' pictures have the
// sizes and kinds the form expects.
#include "tavrune/resources/launcher_resources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <fstream>

#include "tavrune/pack/png_pack.h"

namespace tavrune {
namespace {

// EXPECT rather than ASSERT, so a missing resource records a failure and the caller gets empty
// bytes.
QByteArray ReadResource(const char* path) {
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// The launcher's foreground window treats exact white as see-through.
bool HasVisibleWhite(const QImage& image) {
    // The conversion gives a 32-bit QRgb per pixel whatever the source format is, including
    // palette and RGB32 pictures.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Fully transparent pixels are skipped, since their colour bits never show. For
            // example, 0x00FFFFFF passes and 0xFFFFFFFF fails.
            if (qAlpha(row[x]) > 0 && (row[x] & 0xFFFFFF) == 0xFFFFFF) return true;
        }
    }
    return false;
}

TEST(LauncherResources, PackHoldsEveryPictureTheWindowAsksFor) {
    // After the resources are registered, the path for kImagePackResourceId must be the same as
    // kImagePack.
    resources::InitLauncherResources();
    EXPECT_EQ(RcDataResourcePath(QString::number(kImagePackResourceId)),
              QString::fromUtf8(resources::kImagePack));
    TPngPack pack;
    pack.LoadFromResource("1");

    QImage background;
    // The background is stored under id -1.
    pack.GetImage(-1, background);
    EXPECT_EQ(background.size(), QSize(1092, 704));
    EXPECT_TRUE(background.hasAlphaChannel());
    // The corner is fully transparent and the centre (546,352), half of 1092×704, is fully opaque.
    EXPECT_EQ(qAlpha(background.pixel(0, 0)), 0) << "soft, transparent edges";
    EXPECT_EQ(qAlpha(background.pixel(546, 352)), 255);
    EXPECT_FALSE(HasVisibleWhite(background));

    // The bases 0 and 100 give ids 50..58 and 150..158, 18 pictures. When id-base is at most 52,
    // the picture is 150×47: ids 50–52 and 150–152. Ids 53–58 and 153–158 are 200×47.
    for (int base : {0, 100}) {
        for (int id = base + 50; id <= base + 58; ++id) {
            QImage button;
            ASSERT_NO_THROW(pack.GetImage(id, button)) << id;
            const QSize expected = (id - base <= 52) ? QSize(150, 47) : QSize(200, 47);
            EXPECT_EQ(button.size(), expected) << id;
            EXPECT_TRUE(button.hasAlphaChannel()) << id;
            EXPECT_FALSE(HasVisibleWhite(button)) << id;
        }
    }
    QImage none;
    // Id 59 is one past the first range and must throw.
    EXPECT_THROW(pack.GetImage(59, none), PackError);
}

TEST(LauncherResources, FontIsInterMediumFromTheBuild) {
    const QByteArray font = ReadResource(resources::kInterFont);
    // The embedded font must be byte-for-byte the build's input file.
    std::ifstream original(TAVRUNE_TEST_INTER_FONT, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(original), {}};
    EXPECT_EQ(font.toStdString(), expected);
    // The upper-case rcdata name must serve the same font.
    EXPECT_EQ(ReadResource(":/rcdata/INTER").size(), font.size());

    // Qt returns -1 when the data is not a usable font.
    const int id = QFontDatabase::addApplicationFontFromData(font);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains("Inter"));
    EXPECT_TRUE(QFontDatabase::styles("Inter").contains("Medium"));
}

struct FormPicture {
    const char* path;
    QSize size;
    enum Kind { Rgba, Rgb, Palette } kind;
};
// This names each parameter by its resource path in gtest output.
void PrintTo(const FormPicture& c, std::ostream* os) { *os << c.path; }

class FormPictures : public ::testing::TestWithParam<FormPicture> {};

TEST_P(FormPictures, HaveTheFormsSizeAndKind) {
    const auto& c = GetParam();
    QImage image;
    ASSERT_TRUE(image.loadFromData(ReadResource(c.path), "PNG")) << c.path;
    EXPECT_EQ(image.size(), c.size);
    // Rgba requires an alpha channel and Rgb forbids one. Palette requires Indexed8 and leaves
    // alpha unchecked.
    switch (c.kind) {
        case FormPicture::Rgba:
            EXPECT_TRUE(image.hasAlphaChannel());
            break;
        case FormPicture::Rgb:
            EXPECT_FALSE(image.hasAlphaChannel());
            break;
        case FormPicture::Palette:
            EXPECT_EQ(image.format(), QImage::Format_Indexed8);
            break;
    }
    EXPECT_FALSE(HasVisibleWhite(image));
}

using namespace resources;
// Normal and hover pictures share a size within each pair.
INSTANTIATE_TEST_SUITE_P(
    Skin, FormPictures,
    ::testing::Values(FormPicture{kCloseNormal, {28, 28}, FormPicture::Rgba},
                      FormPicture{kCloseHover, {28, 28}, FormPicture::Rgba},
                      FormPicture{kMinimiseNormal, {28, 28}, FormPicture::Rgba},
                      FormPicture{kMinimiseHover, {28, 28}, FormPicture::Rgba},
                      FormPicture{kWebsiteNormal, {121, 28}, FormPicture::Rgba},
                      FormPicture{kWebsiteHover, {121, 28}, FormPicture::Rgba},
                      FormPicture{kAccountNormal, {126, 28}, FormPicture::Rgba},
                      FormPicture{kAccountHover, {126, 28}, FormPicture::Rgba},
                      FormPicture{kCommunityNormal, {129, 28}, FormPicture::Rgba},
                      FormPicture{kCommunityHover, {129, 28}, FormPicture::Rgba},
                      FormPicture{kShopNormal, {104, 28}, FormPicture::Rgba},
                      FormPicture{kShopHover, {104, 28}, FormPicture::Rgba},
                      FormPicture{kFileProgressBackground, {661, 18}, FormPicture::Rgb},
                      FormPicture{kFileProgressBar, {661, 18}, FormPicture::Rgb},
                      FormPicture{kFileProgressPeak, {15, 18}, FormPicture::Rgba},
                      FormPicture{kTotalProgressBackground, {428, 3}, FormPicture::Rgb},
                      FormPicture{kTotalProgressBar, {428, 3}, FormPicture::Rgb},
                      FormPicture{kFlagEnglish, {19, 12}, FormPicture::Palette},
                      FormPicture{kFlagArabic, {19, 12}, FormPicture::Palette},
                      FormPicture{kAppIcon, {256, 256}, FormPicture::Rgba}));

}  // namespace
}  // namespace tavrune

int main(int argc, char** argv) {
    // This must be set before QGuiApplication is built, which needs no display and gives
    // QFontDatabase and image decoding a working platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
