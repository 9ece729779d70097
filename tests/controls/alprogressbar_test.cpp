/*
 * Checks the progress bar control through its public setters and getters. It covers the revealed
 * and peak rectangles derived from Min, Max, Position, direction and size, and the 24-bit frame
 * that Paint composes from the background, bar, peak and decoration pictures. Table cases run as
 * parameterised gtest suites whose expected rectangles are compared as text, so any two empty
 * rectangles match. Pixel tests classify frame colours with Columns and Rows against three fixed
 * colours, and Skin gives background and bar the control's own size. The last tests reach the
 * widget side: immediate repaint by setters, grabbing the shown widget, and properties set by
 * name.
 */
#include "controls/alprogressbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "test_pictures.h"

namespace tavrune {
namespace {

using testing_pictures::Argb;
using testing_pictures::Solid;
using Dir = TALProgressBar::TProgressDirection;

// Three opaque colours that differ in the channels checked, so Columns and Rows can tell bar,
// background and uncovered black apart by exact equality.
constexpr QRgb kBackground = 0xFF800000u;  // dark red
constexpr QRgb kBar = 0xFF00C000u;         // green
constexpr QRgb kBlack = 0xFF000000u;

// A readable test name from a case description.
std::string TestName(const char* description) {
    // gtest test and parameter names may hold only letters, digits and underscores, so every other
    // byte becomes '_'. The unsigned char cast keeps std::isalnum away from negative char values;
    // "max below min" becomes max_below_min.
    std::string name;
    for (const char* c = description; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

std::string Describe(const QRect& r) {
    // Every empty rectangle prints as "empty" whatever its corners, so a default QRect in the
    // table matches any zero-width or zero-height result; otherwise right and bottom are printed
    // exclusive, as Edges takes them.
    if (r.isEmpty()) {
        return "empty";
    }
    return "(" + std::to_string(r.left()) + ", " + std::to_string(r.top()) + ", " +
           std::to_string(r.left() + r.width()) + ", " + std::to_string(r.top() + r.height()) + ")";
}

// Left, top, right, bottom with right and bottom exclusive; all zero means no rectangle.
QRect Edges(int left, int top, int right, int bottom) {
    // The all-zero shorthand yields a default QRect; any other quadruple becomes a rectangle of
    // right minus left by bottom minus top, so Edges(51, 0, 101, 7) is 50 by 7 at x 51.
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        return {};
    }
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// A bar of the given size with a background and a bar picture of that size.
void Skin(TALProgressBar& bar, int width, int height) {
    // Background goes first because SetBackground also resizes the control to that picture, as
    // SetBackgroundResizesTheControl checks.
    bar.SetBackground(Solid(width, height, QColor::fromRgba(kBackground)));
    bar.SetBar(Solid(width, height, QColor::fromRgba(kBar)));
}

TEST(ProgressBar, StartsWithTheDocumentedDefaults) {
    TALProgressBar bar;
    EXPECT_EQ(bar.size(), QSize(200, 20));
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Direction(), TALProgressBar::pdLeftToRight);
    EXPECT_EQ(bar.PeakOffsetX(), 0);
    EXPECT_EQ(bar.PeakOffsetY(), 0);
    EXPECT_EQ(bar.DecorationOffsetX(), 0);
    EXPECT_EQ(bar.DecorationOffsetY(), 0);
    EXPECT_TRUE(bar.Bar().isNull());
    EXPECT_TRUE(bar.Background().isNull());
    EXPECT_TRUE(bar.Peak().isNull());
    EXPECT_TRUE(bar.Decoration().isNull());
}

// One row of the revealed-rectangle table: control size, direction, range, position and the
// rectangle RevealedRect must return; range and position are 64-bit so ranges past 32 bits are
// covered.
struct RevealCase {
    const char* name;
    Dir direction;
    int width, height;
    std::int64_t min, max, position;
    QRect expected;
};

// Lets gtest print a failing parameter by its readable name instead of the struct's raw bytes.
void PrintTo(const RevealCase& c, std::ostream* out) { *out << TestName(c.name); }

class RevealedRectangle : public ::testing::TestWithParam<RevealCase> {};

TEST_P(RevealedRectangle, MatchesTheTable) {
    const RevealCase& c = GetParam();
    TALProgressBar bar;
    // No pictures are set: RevealedRect is checked from the widget size and range alone.
    bar.resize(c.width, c.height);
    bar.SetProgressDirection(c.direction);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(Describe(bar.RevealedRect()), Describe(c.expected)) << c.name;
}

// kBig/2 of kBig on 200 pixels expects 99: kBig is odd, so 200 times (kBig - 1)/2 over kBig falls
// just short of 100, and multiplying the position by the width in 64 bits would overflow. kSmall
// to kBig spans more than int64 holds, yet 0 sits halfway and expects the lower 100 of 200 rows,
// bottom to top.
constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmall = std::numeric_limits<std::int64_t>::min();

// Worked rows: 50 of 100 on 101 pixels gives 50.5, truncated to 50, so right to left the bar spans
// 51..101; 1 of 3 on 100 gives 33; -100..100 at 0 on 200 gives 100; 3 GiB of 6 GiB on 661 gives
// 330.5, so 330. Positions at or below Min and ranges whose Max is not above Min reveal nothing,
// and positions past Max reveal the full width.
INSTANTIATE_TEST_SUITE_P(
    ProgressBar, RevealedRectangle,
    ::testing::Values(
        RevealCase{"left to right half", Dir::pdLeftToRight, 200, 20, 0, 100, 50,
                   Edges(0, 0, 100, 20)},
        RevealCase{"right to left 50 of 100 on 101", Dir::pdRightToLeft, 101, 7, 0, 100, 50,
                   Edges(51, 0, 101, 7)},
        RevealCase{"top to bottom quarter", Dir::pdTopToBottom, 10, 80, 0, 100, 25,
                   Edges(0, 0, 10, 20)},
        RevealCase{"bottom to top quarter", Dir::pdBottomToTop, 10, 80, 0, 100, 25,
                   Edges(0, 60, 10, 80)},
        RevealCase{"truncates toward zero", Dir::pdLeftToRight, 100, 5, 0, 3, 1,
                   Edges(0, 0, 33, 5)},
        RevealCase{"position at min", Dir::pdLeftToRight, 100, 5, 10, 20, 10, {}},
        RevealCase{"position below min", Dir::pdLeftToRight, 100, 5, 10, 20, -5, {}},
        RevealCase{"position at max", Dir::pdLeftToRight, 100, 5, 0, 100, 100, Edges(0, 0, 100, 5)},
        RevealCase{"position above max clamps", Dir::pdRightToLeft, 100, 5, 0, 100, 250,
                   Edges(0, 0, 100, 5)},
        RevealCase{"max equal to min", Dir::pdLeftToRight, 100, 5, 50, 50, 70, {}},
        RevealCase{"max below min", Dir::pdLeftToRight, 100, 5, 50, 10, 70, {}},
        RevealCase{"negative min", Dir::pdLeftToRight, 200, 5, -100, 100, 0, Edges(0, 0, 100, 5)},
        RevealCase{"huge values do not overflow", Dir::pdLeftToRight, 200, 5, 0, kBig, kBig / 2,
                   Edges(0, 0, 99, 5)},
        RevealCase{"full 64-bit range", Dir::pdBottomToTop, 5, 200, kSmall, kBig, 0,
                   Edges(0, 100, 5, 200)},
        RevealCase{"file sizes above 4 GiB", Dir::pdLeftToRight, 661, 18, 0, std::int64_t{6} << 30,
                   std::int64_t{3} << 30, Edges(0, 0, 330, 18)}),
    [](const auto& info) { return TestName(info.param.name); });

// One row of the peak table, using the default 0..100 range; offsets are the values passed to
// SetPeakX and SetPeakY.
struct PeakCase {
    const char* name;
    Dir direction;
    int width, height;
    int peakWidth, peakHeight;
    int offsetX, offsetY;
    std::int64_t position;  // of 0..100
    QRect expected;
};

void PrintTo(const PeakCase& c, std::ostream* out) { *out << TestName(c.name); }

class PeakRectangle : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakRectangle, MatchesTheTable) {
    const PeakCase& c = GetParam();
    TALProgressBar bar;
    bar.resize(c.width, c.height);
    bar.SetProgressDirection(c.direction);
    bar.SetPeak(Solid(c.peakWidth, c.peakHeight, QColor(0, 0, 255, 128)));
    bar.SetPeakX(c.offsetX);
    bar.SetPeakY(c.offsetY);
    bar.SetPosition(c.position);
    EXPECT_EQ(Describe(bar.PeakRect()), Describe(c.expected)) << c.name;
}

// Along the direction of travel the table centres the peak on the bar's edge with half its size,
// rounded down, on each side: edge 30, width 7 and offset -1 give 26 to 32, six columns. Across it
// the span is (bar - peak)/2 to (bar + peak)/2: 18 and 21 give -1 and 19. Top to bottom at 40
// gives x 5..14 and y 38..42 before offsets 2 and -3. Right to left on 101, the edge is at 101 -
// 50 = 51.
INSTANTIATE_TEST_SUITE_P(
    ProgressBar, PeakRectangle,
    ::testing::Values(PeakCase{"7 wide at x 30 shifted left", Dir::pdLeftToRight, 100, 20, 7, 20,
                               -1, 0, 30, Edges(26, 0, 32, 20)},
                      PeakCase{"taller than the bar by an odd amount", Dir::pdLeftToRight, 100, 18,
                               8, 21, 0, 0, 50, Edges(46, -1, 54, 19)},
                      PeakCase{"right to left edge", Dir::pdRightToLeft, 101, 10, 4, 10, 0, 0, 50,
                               Edges(49, 0, 53, 10)},
                      PeakCase{"vertical, odd height, both offsets", Dir::pdTopToBottom, 20, 100, 9,
                               5, 2, -3, 40, Edges(7, 35, 16, 39)},
                      PeakCase{"bottom to top", Dir::pdBottomToTop, 20, 100, 20, 6, 0, 0, 40,
                               Edges(0, 57, 20, 63)},
                      PeakCase{"no peak at max", Dir::pdLeftToRight, 100, 20, 7, 20, 0, 0, 100, {}},
                      PeakCase{
                          "no peak above max", Dir::pdLeftToRight, 100, 20, 7, 20, 0, 0, 101, {}},
                      PeakCase{"no peak at min", Dir::pdLeftToRight, 100, 20, 7, 20, 0, 0, 0, {}}),
    [](const auto& info) { return TestName(info.param.name); });

// Without a peak picture the rectangle stays empty even halfway through the range.
TEST(ProgressBar, NoPeakWithoutPicture) {
    TALProgressBar bar;
    bar.SetPosition(50);
    EXPECT_TRUE(bar.PeakRect().isEmpty());
}

TEST(ProgressBar, SetBackgroundResizesTheControl) {
    TALProgressBar bar;
    // The control takes the background's 661 by 18 in place of its default 200 by 20.
    bar.SetBackground(Solid(661, 18, Qt::gray));
    EXPECT_EQ(bar.size(), QSize(661, 18));
}

TEST(ProgressBar, BackgroundAndBarLoseTheirTransparencyButKeepTheirColours) {
    TALProgressBar bar;
    // Fully transparent colour 10, 20, 30: the stored copies must keep those channels with alpha
    // forced to 255, giving 0xFF0A141E.
    const QImage seeThrough = Solid(30, 4, QColor(10, 20, 30, 0));
    bar.SetBackground(seeThrough);
    bar.SetBar(seeThrough);
    // Both getters return references to the stored pictures, so their addresses inspect the
    // control's own copies.
    for (const QImage* picture : {&bar.Background(), &bar.Bar()}) {
        EXPECT_FALSE(picture->hasAlphaChannel());
        EXPECT_EQ(Argb(*picture, 5, 2), 0xFF0A141Eu);
    }
    // The caller's picture is a copy and keeps its alpha.
    EXPECT_TRUE(seeThrough.hasAlphaChannel());
    EXPECT_EQ(qAlpha(seeThrough.pixel(0, 0)), 0);
}

TEST(ProgressBar, PaletteBarWithTransparentColourBecomesOpaque) {
    QImage palette(8, 2, QImage::Format_Indexed8);
    // Index 0 is fully transparent and the fill makes every pixel index 0, so the bar must come
    // out as 200, 100, 50 at full alpha instead of vanishing.
    palette.setColorTable({qRgba(200, 100, 50, 0), qRgba(1, 2, 3, 255)});
    palette.fill(0);
    TALProgressBar bar;
    bar.SetBar(palette);
    EXPECT_EQ(Argb(bar.Bar(), 3, 1), 0xFFC86432u);
}

TEST(ProgressBar, FrameIsTwentyFourBitAndOpaque) {
    TALProgressBar bar;
    Skin(bar, 50, 6);
    const QImage& frame = bar.Paint();
    EXPECT_EQ(frame.format(), QImage::Format_RGB888);
    EXPECT_EQ(frame.size(), QSize(50, 6));
}

// Colour of each column along the first row, as a compact string: B background, G bar,
// K black, ? anything else.
std::string Columns(const QImage& frame, int row) {
    std::string out;
    for (int x = 0; x < frame.width(); ++x) {
        const QRgb p = frame.pixel(x, row);
        out += p == kBackground ? 'B' : p == kBar ? 'G' : p == kBlack ? 'K' : '?';
    }
    return out;
}

// Same classification as Columns, down one column from top to bottom.
std::string Rows(const QImage& frame, int column) {
    std::string out;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb p = frame.pixel(column, y);
        out += p == kBackground ? 'B' : p == kBar ? 'G' : p == kBlack ? 'K' : '?';
    }
    return out;
}

TEST(ProgressBar, RevealsTheBarInEachDirection) {
    struct Case {
        Dir direction;
        int row;                 // on a 10 x 10 bar at 30 of 100:
        std::string horizontal;  // the columns of this row
        int column;
        std::string vertical;  // the rows of this column
    };
    // On 10 by 10 at 30 of 100, three lines are bar: the first three columns left to right, the
    // last three right to left, the first three rows top to bottom, the last three bottom to top;
    // a line across the direction of travel lies in the bar for its whole length.
    const Case cases[] = {
        {Dir::pdLeftToRight, 0, "GGGBBBBBBB", 0, "GGGGGGGGGG"},
        {Dir::pdRightToLeft, 9, "BBBBBBBGGG", 9, "GGGGGGGGGG"},
        {Dir::pdTopToBottom, 0, "GGGGGGGGGG", 9, "GGGBBBBBBB"},
        {Dir::pdBottomToTop, 9, "GGGGGGGGGG", 0, "BBBBBBBGGG"},
    };
    for (const Case& c : cases) {
        TALProgressBar bar;
        Skin(bar, 10, 10);
        bar.SetProgressDirection(c.direction);
        bar.SetPosition(30);
        const QImage& frame = bar.Paint();
        EXPECT_EQ(Columns(frame, c.row), c.horizontal) << c.direction;
        EXPECT_EQ(Rows(frame, c.column), c.vertical) << c.direction;
    }
}

TEST(ProgressBar, BarIsCopiedInPlaceNotStretched) {
    // Each column of the bar picture has its own colour; the revealed part shows the same
    // columns at the same places.
    QImage gradient(40, 3, QImage::Format_RGB32);
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 3; ++y) {
            // Red rises and green falls by 5 per column, so a column shifted or stretched by one
            // pixel shows a different colour.
            gradient.setPixel(x, y, qRgb(x * 5, 255 - x * 5, y * 80));
        }
    }
    TALProgressBar bar;
    bar.SetBackground(Solid(40, 3, QColor::fromRgba(kBackground)));
    bar.SetBar(gradient);
    bar.SetProgressDirection(TALProgressBar::pdRightToLeft);
    bar.SetPosition(25);  // e = 10, R = (30, 0, 40, 3)
    const QImage& frame = bar.Paint();
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 3; ++y) {
            // Columns 30..39 must hold the picture's own columns 30..39, not its first ten columns
            // moved or squeezed into place.
            const QRgb expected = x >= 30 ? gradient.pixel(x, y) : kBackground;
            ASSERT_EQ(frame.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(ProgressBar, NothingButBlackWhereNoPictureReaches) {
    TALProgressBar bar;  // 200 x 20
    bar.SetBar(Solid(100, 20, QColor::fromRgba(kBar)));
    bar.SetBackground(Solid(50, 20, QColor::fromRgba(kBackground)));
    // SetBackground shrank the control to 50 by 20, so it is widened again to 200 by 20, larger
    // than either picture.
    bar.resize(200, 20);
    // Position 100 reveals x 0..199, but the bar picture only reaches x 99; where neither picture
    // reaches, the frame is black.
    bar.SetPosition(100);
    const QImage& frame = bar.Paint();
    EXPECT_EQ(frame.pixel(10, 5), kBar);
    EXPECT_EQ(frame.pixel(99, 5), kBar);
    EXPECT_EQ(frame.pixel(100, 5), kBlack);  // the smaller bar does not cover it
    EXPECT_EQ(frame.pixel(199, 19), kBlack);
    // A lower position leaves no trace of the earlier, longer bar.
    bar.SetPosition(10);
    const QImage& lower = bar.Paint();
    // At 10 the bar reveals x 0..19; x 40 lies inside the 50-wide background and x 60 beyond both
    // pictures, so black there shows the frame is cleared before each composition.
    EXPECT_EQ(lower.pixel(60, 5), kBlack);
    EXPECT_EQ(lower.pixel(40, 5), kBackground);
}

TEST(ProgressBar, NoBarWhenMaxIsNotAboveMin) {
    // An equal range and an inverted one, each with position 70 above both ends: neither bar nor
    // peak may appear, so all 20 columns of row 1 stay background.
    for (std::int64_t max : {std::int64_t{50}, std::int64_t{10}}) {
        TALProgressBar bar;
        Skin(bar, 20, 4);
        bar.SetPeak(Solid(3, 4, Qt::blue));
        bar.SetMin(50);
        bar.SetMax(max);
        bar.SetPosition(70);
        EXPECT_EQ(Columns(bar.Paint(), 1), std::string(20, 'B')) << max;
    }
}

TEST(ProgressBar, PeakIsBlendedAndScaledIntoItsRectangle) {
    TALProgressBar bar;
    Skin(bar, 100, 20);
    bar.SetPeak(Solid(7, 20, QColor(0, 0, 255, 128)));
    bar.SetPeakX(-1);
    bar.SetPosition(30);  // rectangle (26, 0, 32, 20)
    const QImage& frame = bar.Paint();
    EXPECT_EQ(frame.pixel(25, 10), kBar);
    EXPECT_EQ(frame.pixel(32, 10), kBackground);
    // Alpha 128 over opaque pixels gives blue 255 x 128/255 = 128 and scales what lies beneath by
    // 127/255: bar green 192 becomes about 96 left of the edge at 30, background red 128 about 64
    // right of it; the tolerance of 2 absorbs rounding.
    for (int x = 26; x < 32; ++x) {
        for (int y : {0, 19}) {
            const QRgb p = frame.pixel(x, y);
            // Half blue over what lies beneath: the bar left of the edge, the background right.
            EXPECT_NEAR(qBlue(p), 128, 2) << x;
            EXPECT_NEAR(x < 30 ? qGreen(p) : qRed(p), x < 30 ? 96 : 64, 2) << x;
        }
    }
}

TEST(ProgressBar, PeakPictureFillsTheWholeScaledRectangle) {
    // Seven opaque columns of distinct colours squeezed into six: no pixel of the rectangle
    // keeps the bar or background, none outside it is touched.
    QImage peak(7, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 7; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Blue steps of 30 from 60 give seven opaque colours that match none of the three
            // classified colours.
            peak.setPixel(x, y, qRgba(0, 0, 60 + 30 * x, 255));
        }
    }
    TALProgressBar bar;
    Skin(bar, 100, 4);
    bar.SetPeak(peak);
    bar.SetPeakX(-1);
    bar.SetPosition(30);
    // Columns 20..35 of row 2: bar up to 25, the six peak columns 26..31 as unclassified colours,
    // then background from 32.
    EXPECT_EQ(Columns(bar.Paint(), 2).substr(20, 16), "GGGGGG??????BBBB");
}

TEST(ProgressBar, NoPeakWhenFull) {
    TALProgressBar bar;
    Skin(bar, 20, 4);
    bar.SetPeak(Solid(5, 4, Qt::blue));
    // At 100 and at 500, past Max, the bar fills the control and no peak is drawn, so every column
    // stays pure bar colour.
    bar.SetPosition(100);
    EXPECT_EQ(Columns(bar.Paint(), 0), std::string(20, 'G'));
    bar.SetPosition(500);
    EXPECT_EQ(Columns(bar.Paint(), 0), std::string(20, 'G'));
}

TEST(ProgressBar, DecorationIsDrawnLastWithItsAlphaAtItsOffset) {
    TALProgressBar bar;
    Skin(bar, 20, 10);
    bar.SetPosition(100);
    QImage decoration = Solid(4, 3, QColor(255, 255, 255, 255));
    // Converted so the corner can hold its own alpha whatever format Solid returns.
    decoration = decoration.convertToFormat(QImage::Format_ARGB32);
    decoration.setPixel(0, 0, qRgba(0, 0, 0, 0));  // a see-through corner
    bar.SetDecoration(decoration);
    bar.SetDecorX(5);
    bar.SetDecorY(2);
    // The 4 by 3 decoration at (5, 2) covers x 5..8 and y 2..4; (9, 4) and (8, 5) lie just past
    // its right and bottom edges.
    const QImage& frame = bar.Paint();
    EXPECT_EQ(frame.pixel(5, 2), kBar);  // the transparent corner
    EXPECT_EQ(frame.pixel(6, 2), 0xFFFFFFFFu);
    EXPECT_EQ(frame.pixel(8, 4), 0xFFFFFFFFu);
    EXPECT_EQ(frame.pixel(9, 4), kBar);
    EXPECT_EQ(frame.pixel(8, 5), kBar);
    // Decoration without a bar: over the background at position Min.
    bar.SetPosition(0);
    EXPECT_EQ(bar.Paint().pixel(7, 3), 0xFFFFFFFFu);
    // LastFrame gives the frame of the latest Paint, here at position 0, whose corner shows the
    // background.
    EXPECT_EQ(bar.LastFrame().pixel(0, 0), kBackground);
}

TEST(ProgressBar, SettersRepaintAVisibleControlAtOnce) {
    // A real window is shown because the check concerns a visible control.
    QWidget window;
    window.resize(300, 100);
    auto* bar = new TALProgressBar(&window);
    Skin(*bar, 40, 4);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No event processing between the setter and the check: the frame is already composed.
    bar->SetPosition(50);
    // 40 columns at 50 of 100 give 20 bar columns; raising Max to 200 leaves 10; right to left
    // moves those 10 to the end.
    EXPECT_EQ(Columns(bar->LastFrame(), 0), std::string(20, 'G') + std::string(20, 'B'));
    bar->SetMax(200);
    EXPECT_EQ(Columns(bar->LastFrame(), 0), std::string(10, 'G') + std::string(30, 'B'));
    bar->SetProgressDirection(TALProgressBar::pdRightToLeft);
    EXPECT_EQ(Columns(bar->LastFrame(), 0), std::string(30, 'B') + std::string(10, 'G'));
}

TEST(ProgressBar, WidgetShowsTheComposedFrame) {
    TALProgressBar bar;
    Skin(bar, 30, 5);
    bar.SetPosition(40);
    // The grab is converted to the frame's 24-bit format so the two images compare pixel for
    // pixel.
    const QImage shown = bar.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(shown, bar.Paint());
}

TEST(ProgressBar, PropertiesCanBeSetByName) {
    // A .ui form sets the promoted widget's properties by name.
    TALProgressBar bar;
    // 5000000000 exceeds 32 bits, so the property must carry the full 64-bit value.
    EXPECT_TRUE(bar.setProperty("Max", QVariant(qint64{5000000000})));
    EXPECT_TRUE(bar.setProperty("Position", QVariant(2500000000LL)));
    EXPECT_TRUE(bar.setProperty("PeakOffsetX", -1));
    EXPECT_TRUE(bar.setProperty("Direction", QVariant::fromValue(TALProgressBar::pdBottomToTop)));
    // Setting Background by name resizes the control just as SetBackground does, as the 12 by 34
    // size check shows.
    EXPECT_TRUE(bar.setProperty("Background", QVariant(Solid(12, 34, Qt::red))));
    EXPECT_EQ(bar.Max(), 5000000000LL);
    EXPECT_EQ(bar.Position(), 2500000000LL);
    EXPECT_EQ(bar.PeakOffsetX(), -1);
    EXPECT_EQ(bar.Direction(), TALProgressBar::pdBottomToTop);
    EXPECT_EQ(bar.size(), QSize(12, 34));
}

}  // namespace
}  // namespace tavrune
