// The background layer's premultiplication, the foreground's region with its colour key and
// the drag areas, built from the form's real control list.
#include <gtest/gtest.h>

#include <QPainter>

#include "form_fixture.h"
#include "window_shape.h"

namespace tavrune {
namespace {

// One row of the premultiplication table: the red byte and alpha put in, and the red byte expected
// out.
struct PremultiplyCase {
    int colour;
    int alpha;
    int expected;
    // Lets gtest name a failing case by its numbers.
    friend void PrintTo(const PremultiplyCase& c, std::ostream* out) {
        *out << c.colour << " at alpha " << c.alpha << " -> " << c.expected;
    }
};

// Regions built in different ways may split the same pixels into different rectangles.
::testing::AssertionResult SameArea(const QRegion& actual, const QRegion& expected) {
    // The symmetric difference holds exactly the pixels that lie in only one region, so it is
    // empty when both cover the same pixels, whatever their rectangles.
    const QRegion difference = actual ^ expected;
    if (difference.isEmpty()) return ::testing::AssertionSuccess();
    const QRect box = difference.boundingRect();
    return ::testing::AssertionFailure() << "regions differ within (" << box.x() << ", " << box.y()
                                         << ") " << box.width() << " x " << box.height();
}

class Premultiply : public ::testing::TestWithParam<PremultiplyCase> {};

TEST_P(Premultiply, ColourTimesAlphaRoundedToNearest) {
    // Red comes from the parameter. Green and blue are derived from it and checked with the same
    // rule, (value * alpha + 127) / 255; for example, red 200 at alpha 128 gives (25600 + 127) /
    // 255 = 100.
    const auto [colour, alpha, expected] = GetParam();
    QImage picture(1, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(colour, colour / 2, 255 - colour, alpha));
    const QImage layer = PremultiplyAlpha(picture);
    ASSERT_EQ(layer.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb pixel = reinterpret_cast<const QRgb*>(layer.constScanLine(0))[0];
    EXPECT_EQ(qRed(pixel), expected);
    EXPECT_EQ(qGreen(pixel), (colour / 2 * alpha + 127) / 255);
    EXPECT_EQ(qBlue(pixel), ((255 - colour) * alpha + 127) / 255);
    EXPECT_EQ(qAlpha(pixel), alpha);
}

// Alpha 255 leaves the colour unchanged, and alpha 0 gives 0 for any colour. The last two cases
// sit either side of the half: 1 * 128 + 127 = 255 gives 1, and 3 * 42 + 127 = 253 gives 0.
INSTANTIATE_TEST_SUITE_P(Bytes, Premultiply,
                         ::testing::Values(PremultiplyCase{200, 128, 100},
                                           PremultiplyCase{200, 255, 200},
                                           PremultiplyCase{200, 0, 0}, PremultiplyCase{255, 0, 0},
                                           PremultiplyCase{1, 128, 1},   // 0.502 rounds up
                                           PremultiplyCase{3, 42, 0}));  // 0.494 rounds down

// A picture with no alpha channel comes out with alpha 255, so premultiplication leaves its
// colours unchanged.
TEST(Premultiply, PictureWithoutAlphaIsOpaque) {
    QImage picture(2, 1, QImage::Format_RGB888);
    picture.setPixel(0, 0, qRgb(10, 20, 30));
    picture.setPixel(1, 0, qRgb(200, 100, 0));
    const QImage layer = PremultiplyAlpha(picture);
    EXPECT_EQ(layer.pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_EQ(layer.pixel(1, 0), qRgba(200, 100, 0, 255));
}

// Only alpha 0 counts as transparent. The regions are moved by the offset given, here (10, 20), so
// pixel (1, 0) lands at (11, 20).
TEST(Regions, TransparentAndNonTransparentPixels) {
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(1, 2, 3, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(2, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(3, 1, qRgba(9, 9, 9, 1));  // nearly transparent still counts
    const QRegion cut = TransparentRegion(picture, {10, 20});
    EXPECT_TRUE(SameArea(cut, QRegion(11, 20, 2, 1)));
    const QRegion kept = NonTransparentRegion(picture, {10, 20});
    EXPECT_TRUE(SameArea(kept, QRegion(10, 20, 4, 2) - QRegion(11, 20, 2, 1)));
    // After conversion to a format without alpha, no pixel is transparent, so nothing is cut.
    EXPECT_TRUE(TransparentRegion(picture.convertToFormat(QImage::Format_RGB32)).isEmpty());
}

// Uses the form built by FormFixture, with its real control list.
class ForegroundShape : public FormFixture {};

TEST_F(ForegroundShape, RegionIsPanelAndVisibleControlsLessTransparentButtonPixels) {
    // A top-row button with a fully transparent corner pixel and a transparent column.
    QImage website = Solid(121, 28, QColor(90, 60, 30));
    // The button sits at (150, 46) and is 121 by 28. Its corner pixel is therefore (150, 46), and
    // column 60 covers x 210 for y 46 to 73.
    website.setPixel(0, 0, qRgba(0, 0, 0, 0));
    for (int y = 0; y < 28; ++y) website.setPixel(60, y, qRgba(0, 0, 0, 0));
    form->WebsiteBtn->SetPicture(website);
    form->BuildForegroundRegion();
    const QRegion& region = form->ControlRegion();

    EXPECT_TRUE(region.contains(QRect(34, 86, 1024, 504)));  // Panel1, though hidden
    for (const char* name :
         {"CloseBtn", "total_progress", "MinBtn", "downloadStatus", "StartBtn", "FullCheckBtn",
          "lblStatus", "speedStatus", "AccountBtn", "DiscordBtn", "StartBtn2", "ShopBtn"}) {
        // Each named control must exist and must lie wholly inside the region.
        const QWidget* control = form->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(region.contains(control->geometry())) << name;
    }
    // The website button less its transparent pixels.
    EXPECT_FALSE(region.contains(QPoint(150, 46)));
    EXPECT_FALSE(region.contains(QPoint(210, 60)));
    // The neighbours of the cut pixels stay in, and so does the far corner (150 + 120, 46 + 27).
    EXPECT_TRUE(region.contains(QPoint(151, 46)));
    EXPECT_TRUE(region.contains(QPoint(209, 60)));
    EXPECT_TRUE(region.contains(QPoint(270, 73)));
    // Nothing else: the rest of the background belongs to the layer beneath.
    QRegion expected(34, 86, 1024, 504);
    for (QWidget* control : form->Controls()) {
        if (!control->isHidden() && control != form->background) expected += control->geometry();
    }
    expected -= QRegion(150, 46, 1, 1);
    expected -= QRegion(210, 46, 1, 28);
    EXPECT_TRUE(SameArea(region, expected));
    EXPECT_FALSE(region.contains(QPoint(5, 5)));
    EXPECT_FALSE(region.contains(QPoint(1100, 60)));  // hidden controls do not count
}

// For a disabled button, the region is built from its disabled picture. StartBtn at (642, 607)
// loses the first ten pixels of its top row and keeps the other 190.
TEST_F(ForegroundShape, ButtonsCutWithTheirDisabledPictureAtThatMoment) {
    QImage disabled = Solid(200, 47, QColor(50, 50, 50));
    for (int x = 0; x < 10; ++x) disabled.setPixel(x, 0, qRgba(0, 0, 0, 0));
    form->StartBtn->SetDisPict(disabled);
    form->StartBtn->SetEnabled(false);
    form->BuildForegroundRegion();
    EXPECT_FALSE(form->ControlRegion().intersects(QRect(642, 607, 10, 1)));
    EXPECT_TRUE(form->ControlRegion().contains(QRect(652, 607, 190, 1)));
}

TEST_F(ForegroundShape, PixelsRenderingExactlyWhiteAreSeeThrough) {
    // The panel's area shows the background picture; make a block of it exactly white and a
    // neighbour almost white.
    QImage picture = Solid(1092, 704, QColor(40, 30, 20));
    // The 20 by 10 block at (100, 100) is pure white, and column 120 beside it differs in blue by
    // one.
    for (int y = 100; y < 110; ++y) {
        for (int x = 100; x < 120; ++x) picture.setPixel(x, y, qRgb(255, 255, 255));
        picture.setPixel(120, y, qRgb(255, 255, 254));
    }
    form->background->setPixmap(QPixmap::fromImage(picture));
    form->BuildForegroundRegion();
    // ControlRegion keeps the block, since the block still covers the panel; only ShapeRegion
    // drops it.
    EXPECT_TRUE(form->ControlRegion().contains(QRect(100, 100, 21, 10)));
    // Exactly the white pixels separate the two regions, so the colour key matches pure white
    // only, and the window's mask equals ShapeRegion.
    EXPECT_TRUE(SameArea(form->ControlRegion() - form->ShapeRegion(), QRegion(100, 100, 20, 10)));
    EXPECT_TRUE(form->ShapeRegion().contains(QPoint(120, 105)));
    EXPECT_TRUE(SameArea(form->mask(), form->ShapeRegion()));
}

// The hit mask holds one grey byte per window pixel: 255 where a press starts a drag, and 0
// elsewhere.
TEST_F(ForegroundShape, HitMaskHoldsTheVisibleTaggedControlsThatAreNoButtons) {
    form->BuildHitMask();
    const QImage& mask = form->HitMask;
    ASSERT_EQ(mask.size(), QSize(1092, 704));
    ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
    QRegion white;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const int value = mask.constScanLine(y)[x];
            // Any other value fails at once, so the mask must be strictly two-valued.
            ASSERT_TRUE(value == 0 || value == 255);
            if (value) white += QRect(x, y, 1, 1);
        }
    }
    // The four drag areas, in window coordinates.
    const QRegion expected = QRegion(207, 629, 428, 3) + QRegion(210, 608, 196, 14) +
                             QRegion(204, 639, 437, 14) + QRegion(572, 608, 66, 14);
    EXPECT_TRUE(SameArea(white, expected));
}

TEST_F(ForegroundShape, ImageButtonsWithATagAreNeverDragAreas) {
    // A tag on an image button does not make it a drag area.
    form->CloseBtn->setProperty("Tag", 7);
    form->lblStatus->hide();
    form->BuildHitMask();
    EXPECT_EQ(MaskAt(form->HitMask, 1020, 50), 0);
    EXPECT_EQ(MaskAt(form->HitMask, 300, 645), 0);  // hidden label
    // (300, 630) lies in the first expected area (x 207 to 634, y 629 to 631), which stays white,
    // while the hidden label's point turns 0.
    EXPECT_EQ(MaskAt(form->HitMask, 300, 630), 255);
}

}  // namespace
}  // namespace tavrune
