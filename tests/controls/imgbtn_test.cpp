/*
 * Checks the image button control, which has four looks (Up, Over, Down, Disabled). Each look's
 * source picture may be a vertical strip of frames, cut and XOR-decoded into a per-state frame
 * list and stepped through on each timer tick. Setters cut a picture at once, while Assign calls
 * leave cutting to the first tick. Size mismatches go through a replaceable message presenter,
 * which MessageRecorder swaps out so most tests show no dialog. Helpers compare pixels across
 * formats, round-trip pictures through PNG files and size buttons, and the MouseOnButton fixture
 * drives the state table with real pointer events on a shown window.
 */
#include "controls/imgbtn.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_pictures.h"

namespace tavrune {
namespace {

using testing_pictures::EncodeStrip;
using testing_pictures::Noise;
using testing_pictures::Solid;

// Records the dimension message boxes instead of showing them.
class MessageRecorder {
  public:
    // Installs a presenter that records each caption and text, and keeps the presenter
    // SetMessagePresenter hands back so the destructor can reinstall it.
    MessageRecorder()
        : previous_(
              TImgBtn::SetMessagePresenter([this](const QString& caption, const QString& text) {
                  messages_.emplace_back(caption, text);
              })) {}
    ~MessageRecorder() { TImgBtn::SetMessagePresenter(std::move(previous_)); }
    // Copying is deleted because the installed lambda captures this: a copy would reinstall the
    // saved presenter a second time while the lambda still wrote into the original.
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<std::pair<QString, QString>>& messages() const { return messages_; }

  private:
    TImgBtn::MessagePresenter previous_;
    std::vector<std::pair<QString, QString>> messages_;
};

// Same colour bytes and alpha in every pixel, whatever the two formats.
::testing::AssertionResult SamePixels(const QImage& actual, const QImage& expected) {
    // Sizes are compared first so pixel access never runs past the smaller image; the failure
    // message gives both sizes.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << " instead of "
               << expected.width() << "x" << expected.height();
    }
    // Both sides are converted to ARGB32, so an RGB888 result and an ARGB32 expectation compare by
    // value; the first differing pixel is reported in hex.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y)) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << a.pixel(x, y)
                       << " instead of " << e.pixel(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Frames with their own alpha only in frame 0; later frames take frame 0's alpha.
std::vector<QImage> AnimationFrames(int width, int height, int count) {
    std::vector<QImage> frames;
    for (int k = 0; k < count; ++k) {
        frames.push_back(Noise(width, height, 100 + k, true));
    }
    return frames;
}

// Keeps the colour bytes of colours and takes the alpha byte of alphaSource pixel by pixel;
// callers pass pictures of the same size.
QImage WithAlphaOf(const QImage& colours, const QImage& alphaSource) {
    QImage out = colours.convertToFormat(QImage::Format_ARGB32);
    const QImage alpha = alphaSource.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            out.setPixel(x, y, (out.pixel(x, y) & 0x00FFFFFFu) | (alpha.pixel(x, y) & 0xFF000000u));
        }
    }
    return out;
}

// A PNG written to disk and decoded again, as the window's pictures are.
QImage ThroughPngFile(const QImage& picture, const char* name) {
    // One temporary directory serves every call for the whole run and is removed at exit; each
    // call needs its own name or it overwrites an earlier file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
    // Non-fatal expectations are used because this helper returns a value, and gtest's ASSERT
    // macros work only in functions returning void.
    EXPECT_TRUE(picture.save(path, "PNG")) << name;
    QImage loaded(path);
    EXPECT_FALSE(loaded.isNull()) << name;
    return loaded;
}

// A readable test name from a case description.
std::string TestName(const char* description) {
    // Non-alphanumeric bytes become '_' because gtest parameter names allow only letters, digits
    // and underscores.
    std::string name;
    for (const char* c = description; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

std::unique_ptr<TImgBtn> SizedButton(int width, int height, const char* name = "TestBtn") {
    auto button = std::make_unique<TImgBtn>();
    // The object name is quoted in the size-mismatch message, which StripDimensions checks under
    // the name StartBtn.
    button->setObjectName(QString::fromLatin1(name));
    button->resize(width, height);
    return button;
}

TEST(ImageButton, StartsWithTheDocumentedDefaults) {
    TImgBtn button;
    EXPECT_EQ(button.State(), TImgBtn::Up);
    EXPECT_EQ(button.FramesCount(), 1u);
    EXPECT_EQ(button.FrameIndex(), 0u);
    EXPECT_EQ(button.Interval(), 1000u);
    EXPECT_TRUE(button.Enabled());
    EXPECT_FALSE(button.Pressed());
    EXPECT_FALSE(button.FramesReady());
    EXPECT_FALSE(button.AutoSize());
    // The animation timer runs from construction at the 1000 ms default.
    EXPECT_TRUE(button.Timer().isActive());
    EXPECT_EQ(button.Timer().interval(), 1000);
    EXPECT_TRUE(button.UpPict().isNull());
    EXPECT_TRUE(button.UpFrames().empty());
}

TEST(ImageButton, PlainPicturesAreShownAsTheyAreAtEveryTick) {
    MessageRecorder recorder;
    auto button = SizedButton(28, 28);
    // Button-sized pictures with the default single frame are not cut: the frame lists stay empty,
    // and each tick shows the Up picture unchanged with FrameIndex at 0.
    const QImage up = Noise(28, 28, 1, true);
    const QImage over = Noise(28, 28, 2, true);
    button->SetUpPict(up);
    button->SetOverPict(over);
    EXPECT_TRUE(button->UpFrames().empty());
    EXPECT_TRUE(button->OverFrames().empty());
    for (int tick = 0; tick < 3; ++tick) {
        button->OnTimer();
        EXPECT_TRUE(SamePixels(button->Picture(), up)) << tick;
        EXPECT_EQ(button->FrameIndex(), 0u);
    }
    EXPECT_TRUE(button->FramesReady());
    EXPECT_TRUE(recorder.messages().empty());
}

TEST(ImageButton, ThreeFrameStripDecodesToTheOriginalFrames) {
    MessageRecorder recorder;
    const std::vector<QImage> frames = AnimationFrames(100, 40, 3);
    // Three 100 by 40 frames stack into a 100 by 120 strip, the button height times the frame
    // count; the PNG round trip makes the decoder work on a picture loaded from a file.
    const QImage strip = ThroughPngFile(EncodeStrip(frames), "strip3");
    ASSERT_EQ(strip.size(), QSize(100, 120));

    auto button = SizedButton(100, 40);
    button->SetFramesCount(3);
    button->SetUpPict(strip);
    ASSERT_EQ(button->UpFrames().size(), 3u);
    EXPECT_TRUE(SamePixels(button->UpFrames()[0], frames[0]));
    // Frames 1 and 2 keep their own colours but carry frame 0's alpha, since decoding takes alpha
    // from the strip's first block.
    EXPECT_TRUE(SamePixels(button->UpFrames()[1], WithAlphaOf(frames[1], frames[0])));
    EXPECT_TRUE(SamePixels(button->UpFrames()[2], WithAlphaOf(frames[2], frames[0])));
    EXPECT_TRUE(recorder.messages().empty());

    // Frame 2 in terms of the strip itself: block 0 ^ block 1 ^ block 2, block 0's alpha.
    const QImage s = strip.convertToFormat(QImage::Format_ARGB32);
    const QImage frame2 = button->UpFrames()[2].convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            const QRgb b0 = s.pixel(x, y), b1 = s.pixel(x, 40 + y), b2 = s.pixel(x, 80 + y);
            // Per pixel, the colour bits are the XOR of the three 40-row blocks at the same x and
            // y, and the alpha byte is block 0's.
            const QRgb expected = (((b0 ^ b1 ^ b2) & 0x00FFFFFFu) | (b0 & 0xFF000000u));
            ASSERT_EQ(frame2.pixel(x, y), expected) << x << "," << y;
        }
    }
    // The source picture itself stays the whole strip.
    EXPECT_EQ(button->UpPict().size(), QSize(100, 120));
}

TEST(ImageButton, TicksStepThroughTheFramesOfTheCurrentState) {
    MessageRecorder recorder;
    const std::vector<QImage> frames = AnimationFrames(20, 10, 3);
    auto button = SizedButton(20, 10);
    button->SetFramesCount(3);
    button->SetUpPict(EncodeStrip(frames));
    // Each tick shows the frame at the current FrameIndex, then advances it modulo 3, so before
    // each tick the index reads 0, 1, 2, 0, 1.
    const std::uint32_t expectedIndex[] = {0, 1, 2, 0, 1};
    for (std::uint32_t shown : expectedIndex) {
        ASSERT_EQ(button->FrameIndex(), shown);
        button->OnTimer();
        EXPECT_TRUE(SamePixels(button->Picture(), button->UpFrames()[shown])) << shown;
    }
}

TEST(ImageButton, OpaqueStripKeepsNoAlpha) {
    MessageRecorder recorder;
    std::vector<QImage> frames;
    for (int k = 0; k < 2; ++k) {
        frames.push_back(Noise(16, 8, 7 + k, false));
    }
    // Converted to RGB32 and reloaded from PNG so the strip really lacks an alpha channel; the
    // decoded frames must not gain one.
    QImage strip = EncodeStrip(frames).convertToFormat(QImage::Format_RGB32);
    strip = ThroughPngFile(strip, "opaque_strip");
    ASSERT_FALSE(strip.hasAlphaChannel());
    auto button = SizedButton(16, 8);
    button->SetFramesCount(2);
    button->SetDownPict(strip);
    ASSERT_EQ(button->DownFrames().size(), 2u);
    EXPECT_FALSE(button->DownFrames()[1].hasAlphaChannel());
    EXPECT_TRUE(SamePixels(button->DownFrames()[1], frames[1]));
}

// Strips that are not 8-bit truecolour are decoded as such before the XOR step.
TEST(ImageButton, StripsOfOtherPixelFormatsAreConvertedBeforeDecoding) {
    MessageRecorder recorder;
    // Frames built from a few grey levels, so that palette and grey forms hold them exactly.
    std::vector<QImage> frames;
    for (int k = 0; k < 3; ++k) {
        QImage frame(12, 6, QImage::Format_RGB32);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 12; ++x) {
                // Levels 0, 64, 128 and 192 repeat along diagonals and shift with k, so each frame
                // differs while using only four grey values.
                const int level = ((x + y + k) % 4) * 64;
                frame.setPixel(x, y, qRgb(level, level, level));
            }
        }
        frames.push_back(frame);
    }
    const QImage truecolour = EncodeStrip(frames).convertToFormat(QImage::Format_RGB32);
    struct Case {
        const char* name;
        QImage strip;
    };
    // The premultiplied strip skips the PNG round trip; its pixels are opaque, so its
    // premultiplied and straight values coincide.
    const Case cases[] = {
        {"palette",
         ThroughPngFile(truecolour.convertToFormat(QImage::Format_Indexed8), "palette_strip")},
        {"grey",
         ThroughPngFile(truecolour.convertToFormat(QImage::Format_Grayscale8), "grey_strip")},
        {"16-bit", ThroughPngFile(truecolour.convertToFormat(QImage::Format_RGBA64), "deep_strip")},
        {"premultiplied", truecolour.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
    };
    for (const Case& c : cases) {
        // Each strip is first checked to equal the truecolour one exactly, so a failure further on
        // points at decoding, not at the format conversion.
        ASSERT_TRUE(SamePixels(c.strip, truecolour)) << c.name << " strip is lossy";
        auto button = SizedButton(12, 6);
        button->SetFramesCount(3);
        button->SetOverPict(c.strip);
        ASSERT_EQ(button->OverFrames().size(), 3u) << c.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(SamePixels(button->OverFrames()[k], frames[k])) << c.name << " " << k;
        }
    }
    EXPECT_TRUE(recorder.messages().empty());
}

// One picture size and its outcome: caption is the picture size then the required size, the button
// width by its height times the frame count; frames is how many cut frames result.
struct MismatchCase {
    const char* name;
    QSize button;
    std::uint32_t framesCount;
    QSize picture;
    const char* caption;  // nullptr: no message
    std::size_t frames;
};

void PrintTo(const MismatchCase& c, std::ostream* out) { *out << TestName(c.name); }

class StripDimensions : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(StripDimensions, AreCheckedAgainstTheButton) {
    const MismatchCase& c = GetParam();
    MessageRecorder recorder;
    auto button = SizedButton(c.button.width(), c.button.height(), "StartBtn");
    button->SetFramesCount(c.framesCount);
    const QImage picture = Noise(c.picture.width(), c.picture.height(), 5, true);
    button->SetUpPict(picture);
    EXPECT_EQ(button->UpFrames().size(), c.frames) << c.name;
    if (c.caption == nullptr) {
        EXPECT_TRUE(recorder.messages().empty()) << c.name;
    } else {
        // One message per mismatch, whose text names the button in quotes while the caption
        // carries the two sizes.
        ASSERT_EQ(recorder.messages().size(), 1u) << c.name;
        EXPECT_EQ(recorder.messages()[0].first.toStdString(), c.caption);
        EXPECT_EQ(recorder.messages()[0].second,
                  QString::fromUtf8("Wymiarowości się nie zgadzają w \"StartBtn\"."));
    }
    // Without frames the source picture is shown unchanged.
    button->OnTimer();
    if (c.frames == 0) {
        EXPECT_TRUE(SamePixels(button->Picture(), picture)) << c.name;
    }
}

// A 100 by 40 button with three frames wants 100 by 120, so 119 rows or 101 columns are reported.
// A picture exactly button-sized passes silently as a still picture even with three frames. With
// one frame, 30 by 28 against 28 by 28 is still reported. 10 by 20 cuts cleanly into four frames
// of 10 by 5.
INSTANTIATE_TEST_SUITE_P(
    ImageButton, StripDimensions,
    ::testing::Values(
        MismatchCase{
            "square picture for two frames", {100, 40}, 2, {100, 100}, "100x100; 100x80", 0},
        MismatchCase{"button-sized picture with three frames", {100, 40}, 3, {100, 40}, nullptr, 0},
        MismatchCase{"strip one row short", {100, 40}, 3, {100, 119}, "100x119; 100x120", 0},
        MismatchCase{"strip too wide", {100, 40}, 3, {101, 120}, "101x120; 100x120", 0},
        MismatchCase{"other size with one frame", {28, 28}, 1, {30, 28}, "30x28; 28x28", 0},
        MismatchCase{"matching four-frame strip", {10, 5}, 4, {10, 20}, nullptr, 4}),
    [](const auto& info) { return TestName(info.param.name); });

TEST(ImageButton, DimensionMessageIsAPlainBoxWithoutOwner) {
    // What the player sees: no recorder installed, so the real box comes up and is read and
    // dismissed from a timer inside its own event loop.
    auto button = SizedButton(100, 40, "StartBtn");
    button->SetFramesCount(2);
    QString title;
    QString text;
    // Icon and owner start at values the box is not expected to have, so the checks prove they
    // were read from the box rather than left as set here.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    const QWidget* owner = button.get();
    QTimer poll;
    // SetUpPict blocks inside the modal box's event loop; this timer fires there, records the
    // box's properties and clicks Ok so SetUpPict can return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible()) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->standardButtons();
                owner = box->parentWidget();
                // Stopped before the click so no later poll runs after the box closes.
                poll.stop();
                box->button(QMessageBox::Ok)->click();
                return;
            }
        }
    });
    poll.start(10);
    // 100 by 100 against the 100 by 80 that two 100 by 40 frames need.
    button->SetUpPict(Noise(100, 100, 3, true));
    EXPECT_EQ(title, QStringLiteral("100x100; 100x80"));
    EXPECT_EQ(text, QString::fromUtf8("Wymiarowości się nie zgadzają w \"StartBtn\"."));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(button->UpFrames().empty());
}

TEST(ImageButton, SetFramesCount) {
    MessageRecorder recorder;
    auto button = SizedButton(10, 5);
    button->OnTimer();
    button->OnTimer();
    ASSERT_TRUE(button->FramesReady());

    // Zero is ignored: the count stays 1, and frames already cut stay ready.
    button->SetFramesCount(0);
    EXPECT_EQ(button->FramesCount(), 1u);
    EXPECT_TRUE(button->FramesReady());  // zero leaves it as it was
    EXPECT_EQ(button->FrameIndex(), 0u);

    button->SetFramesCount(4);
    button->OnTimer();  // FrameIndex 1
    // Setting the same count again still resets: FramesReady drops so the pictures are recut on
    // the next tick, and FrameIndex returns from 1 to 0.
    button->SetFramesCount(4);
    EXPECT_EQ(button->FramesCount(), 4u);
    EXPECT_FALSE(button->FramesReady());
    EXPECT_EQ(button->FrameIndex(), 0u);
}

TEST(ImageButton, FirstTickCutsPicturesAssignedWithoutTheSetters) {
    MessageRecorder recorder;
    const std::vector<QImage> frames = AnimationFrames(8, 4, 2);
    auto button = SizedButton(8, 4);
    button->SetFramesCount(2);
    // AssignDisPict stores the strip without cutting it; the next tick cuts it into two frames.
    button->AssignDisPict(EncodeStrip(frames));
    EXPECT_TRUE(button->DisFrames().empty());
    button->OnTimer();
    ASSERT_EQ(button->DisFrames().size(), 2u);
    EXPECT_TRUE(SamePixels(button->DisFrames()[1], WithAlphaOf(frames[1], frames[0])));
    // Once cut, a later direct assignment waits for the next frame-count change.
    button->AssignDisPict(Noise(8, 8, 9, true));
    button->OnTimer();
    EXPECT_TRUE(SamePixels(button->DisFrames()[0], frames[0]));
    button->SetFramesCount(2);
    button->OnTimer();
    EXPECT_TRUE(SamePixels(button->DisFrames()[0], Noise(8, 8, 9, true).copy(0, 0, 8, 4)));
}

TEST(ImageButton, DisablingShowsDisPictAtOnceAndItsFramesAtTheNextTick) {
    MessageRecorder recorder;
    const std::vector<QImage> frames = AnimationFrames(30, 10, 3);
    const QImage strip = EncodeStrip(frames);
    auto button = SizedButton(30, 10);
    button->SetFramesCount(3);
    // A button-sized Up picture with three frames stays a single still picture.
    button->SetUpPict(Noise(30, 10, 50, true));
    button->SetDisPict(strip);
    button->OnTimer();  // FrameIndex 1

    // FrameIndex is 1 here: disabling shows the whole Dis strip at once, the next tick shows
    // DisFrames()[1], and re-enabling shows the Up picture itself.
    button->SetEnabled(false);
    EXPECT_EQ(button->State(), TImgBtn::Disabled);
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(SamePixels(button->Picture(), strip));  // the source picture, not a frame
    button->OnTimer();
    EXPECT_TRUE(SamePixels(button->Picture(), button->DisFrames()[1]));

    button->SetEnabled(true);
    EXPECT_EQ(button->State(), TImgBtn::Up);
    EXPECT_TRUE(SamePixels(button->Picture(), button->UpPict()));
}

TEST(ImageButton, QWidgetSetEnabledTakesTheSamePath) {
    // A .ui form and other Qt code switch the button with QWidget::setEnabled.
    auto button = SizedButton(10, 10);
    button->SetDisPict(Solid(10, 10, Qt::gray));
    button->SetUpPict(Solid(10, 10, Qt::green));
    button->setEnabled(false);
    EXPECT_FALSE(button->Enabled());
    EXPECT_EQ(button->State(), TImgBtn::Disabled);
    EXPECT_TRUE(SamePixels(button->Picture(), button->DisPict()));
    button->setEnabled(true);
    EXPECT_TRUE(button->Enabled());
    EXPECT_EQ(button->State(), TImgBtn::Up);

    // A disabled parent does not change the button's own flag.
    QWidget parent;
    button->setParent(&parent);
    // Enabled reports the button's own flag, not the effective state inherited from the parent
    // that isEnabled would report.
    parent.setEnabled(false);
    EXPECT_TRUE(button->Enabled());
    EXPECT_EQ(button->State(), TImgBtn::Up);
    button->setParent(nullptr);
}

TEST(ImageButton, AutoSizeFollowsTheShownPicture) {
    auto button = SizedButton(200, 47);
    button->SetAutoSize(true);
    // With a null Dis picture, disabling has nothing to show, so auto-size keeps 200 by 47.
    button->SetDisPict(QImage());
    button->SetEnabled(false);  // nothing to show: the size stays
    EXPECT_EQ(button->size(), QSize(200, 47));
    button->SetPicture(Solid(150, 47, Qt::blue));
    EXPECT_EQ(button->size(), QSize(150, 47));
    button->SetAutoSize(false);
    button->SetPicture(Solid(20, 20, Qt::blue));
    EXPECT_EQ(button->size(), QSize(150, 47));
    // Turning auto-size back on resizes at once to the picture already shown, 20 by 20.
    button->SetAutoSize(true);
    EXPECT_EQ(button->size(), QSize(20, 20));
}

TEST(ImageButton, IntervalSetsTheTimerPeriod) {
    TImgBtn button;
    button.SetInterval(30);
    EXPECT_EQ(button.Interval(), 30u);
    EXPECT_EQ(button.Timer().interval(), 30);
    EXPECT_TRUE(button.Timer().isActive());
    button.SetInterval(0);  // no ticks at all rather than a busy loop
    EXPECT_EQ(button.Interval(), 0u);
    EXPECT_FALSE(button.Timer().isActive());
    button.SetInterval(1000);
    EXPECT_EQ(button.Timer().interval(), 1000);
    EXPECT_TRUE(button.Timer().isActive());
}

TEST(ImageButton, TheRunningTimerAnimates) {
    MessageRecorder recorder;
    const std::vector<QImage> frames = AnimationFrames(6, 6, 2);
    auto button = SizedButton(6, 6);
    button->SetFramesCount(2);
    // AssignUpPict leaves cutting to the first tick. With a 5 ms timer, that tick cuts and shows
    // frame 0, and the second shows frame 1 and wraps FrameIndex to 0. qWaitFor polls for this for
    // up to 2 seconds.
    button->AssignUpPict(EncodeStrip(frames));
    button->SetInterval(5);
    // Bounded wait: two ticks cut the frames and show frame 0, then frame 1.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return button->FrameIndex() == 0 && button->FramesReady() &&
                   !button->Picture().isNull() &&
                   SamePixels(button->Picture(), button->UpFrames()[1]);
        },
        2000));
}

TEST(ImageButton, PaintsItsPictureWithAlphaOverItsParent) {
    QWidget parent;
    parent.resize(40, 40);
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    auto* button = new TImgBtn(&parent);
    button->resize(20, 20);
    button->move(10, 10);
    // The button covers parent x and y 10..29: its transparent row 0 is parent row 10 and shows
    // white, row 11 is red, and x 9 lies left of the button.
    QImage picture = Solid(20, 20, Qt::red).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 20; ++x) {
        picture.setPixel(x, 0, qRgba(0, 0, 0, 0));  // a see-through top row
    }
    button->SetPicture(picture);
    const QImage shown = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(15, 10), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(15, 11), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(9, 15), qRgb(255, 255, 255));
}

// The mouse, through real events delivered by Qt to a window holding the button.
class MouseOnButton : public ::testing::Test {
  protected:
    void SetUp() override {
        window_.resize(200, 100);
        button_ = new TImgBtn(&window_);
        button_->setObjectName(QStringLiteral("MouseBtn"));
        // The button covers window x 50..89 and y 30..49, so kInside (70, 40) hits it and kOutside
        // (10, 10) misses it.
        button_->setGeometry(50, 30, 40, 20);
        button_->SetUpPict(Solid(40, 20, QColor(0, 0, 200)));
        button_->SetOverPict(Solid(40, 20, QColor(0, 200, 0)));
        button_->SetDownPict(Solid(40, 20, QColor(200, 0, 0)));
        button_->SetDisPict(Solid(40, 20, QColor(90, 90, 90)));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // Each test starts with the pointer outside, so the first move inside is a real enter.
        MoveOutside();
    }

    // Through the window system interface, as the platform delivers them: Qt picks the widget,
    // grabs the mouse on a press and defers Enter and Leave until the release.
    QWindow* Screen() { return window_.windowHandle(); }
    void MoveInside() { QTest::mouseMove(Screen(), kInside); }
    void MoveOutside() { QTest::mouseMove(Screen(), kOutside); }
    void Press(Qt::MouseButton b, QPoint at = kInside) { QTest::mousePress(Screen(), b, {}, at); }
    void Release(Qt::MouseButton b, QPoint at = kInside) {
        QTest::mouseRelease(Screen(), b, {}, at);
    }

    // Which look the button shows: U, O, D or X (disabled).
    char Look() const {
        // The four source pictures are solid and distinct, so the top-left pixel alone tells which
        // look is shown.
        const QRgb p = button_->Picture().pixel(0, 0);
        return p == button_->UpPict().pixel(0, 0)     ? 'U'
               : p == button_->OverPict().pixel(0, 0) ? 'O'
               : p == button_->DownPict().pixel(0, 0) ? 'D'
               : p == button_->DisPict().pixel(0, 0)  ? 'X'
                                                      : '?';
    }

    static constexpr QPoint kInside{70, 40};
    static constexpr QPoint kOutside{10, 10};
    QWidget window_;
    TImgBtn* button_ = nullptr;
};

TEST_F(MouseOnButton, FollowsTheStateTable) {
    QSignalSpy clicks(button_, &TImgBtn::OnClick);
    struct Step {
        const char* action;
        std::function<void()> run;
        std::int32_t state;
        bool pressed;
        char look;
        int clicks;
    };
    // Only the left button drives the state: a right press or release alone leaves Over. While
    // left is held, the grab keeps Down as the pointer leaves and returns, and a release outside
    // gives Up with no click. A right release during a left hold clears Pressed but keeps Down,
    // and the left release still counts as a click.
    const Step steps[] = {
        {"enter", [&] { MoveInside(); }, TImgBtn::Over, false, 'O', 0},
        {"leave", [&] { MoveOutside(); }, TImgBtn::Up, false, 'U', 0},
        {"enter again", [&] { MoveInside(); }, TImgBtn::Over, false, 'O', 0},
        {"left press", [&] { Press(Qt::LeftButton); }, TImgBtn::Down, true, 'D', 0},
        {"left release inside", [&] { Release(Qt::LeftButton); }, TImgBtn::Up, false, 'U', 1},
        {"left press", [&] { Press(Qt::LeftButton); }, TImgBtn::Down, true, 'D', 1},
        {"leave while held", [&] { MoveOutside(); }, TImgBtn::Down, true, 'D', 1},
        {"re-enter while held", [&] { MoveInside(); }, TImgBtn::Down, true, 'D', 1},
        {"leave while held", [&] { MoveOutside(); }, TImgBtn::Down, true, 'D', 1},
        {"release outside", [&] { Release(Qt::LeftButton, kOutside); }, TImgBtn::Up, false, 'U', 1},
        {"enter after release", [&] { MoveInside(); }, TImgBtn::Over, false, 'O', 1},
        {"right press", [&] { Press(Qt::RightButton); }, TImgBtn::Over, false, 'O', 1},
        {"right release", [&] { Release(Qt::RightButton); }, TImgBtn::Over, false, 'O', 1},
        {"left press", [&] { Press(Qt::LeftButton); }, TImgBtn::Down, true, 'D', 1},
        {"right press while held", [&] { Press(Qt::RightButton); }, TImgBtn::Down, true, 'D', 1},
        {"right release clears Pressed", [&] { Release(Qt::RightButton); }, TImgBtn::Down, false,
         'D', 1},
        {"left release still clicks", [&] { Release(Qt::LeftButton); }, TImgBtn::Up, false, 'U', 2},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(button_->State(), step.state) << step.action;
        EXPECT_EQ(button_->Pressed(), step.pressed) << step.action;
        EXPECT_EQ(Look(), step.look) << step.action;
        EXPECT_EQ(clicks.count(), step.clicks) << step.action;
    }
}

TEST_F(MouseOnButton, DisabledButtonIgnoresThePointer) {
    QSignalSpy clicks(button_, &TImgBtn::OnClick);
    // Disabled shows the X look and keeps it through enter, press, release and leave, with no
    // click and Pressed never set.
    button_->SetEnabled(false);
    EXPECT_EQ(Look(), 'X');
    MoveInside();
    Press(Qt::LeftButton);
    Release(Qt::LeftButton);
    MoveOutside();
    EXPECT_EQ(button_->State(), TImgBtn::Disabled);
    EXPECT_EQ(Look(), 'X');
    EXPECT_FALSE(button_->Pressed());
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(MouseOnButton, ReleaseWhileDisabledStillClearsPressed) {
    // The engine disables Start while the player holds it down.
    QSignalSpy clicks(button_, &TImgBtn::OnClick);
    MoveInside();
    Press(Qt::LeftButton);
    ASSERT_TRUE(button_->Pressed());
    button_->SetEnabled(false);
    // Released while disabled: Pressed clears and no click is emitted; after re-enabling, leaving
    // and re-entering brings the Over look back.
    Release(Qt::LeftButton);
    EXPECT_FALSE(button_->Pressed());
    EXPECT_EQ(Look(), 'X');
    EXPECT_EQ(clicks.count(), 0);
    button_->SetEnabled(true);
    MoveOutside();
    MoveInside();
    EXPECT_EQ(Look(), 'O');
}

TEST_F(MouseOnButton, PressDoesNotReachTheWindowBeneath) {
    struct PressCounter : QObject {
        int presses = 0;
        // Returning false lets each event continue to the window; the filter only counts presses
        // that reach it.
        bool eventFilter(QObject*, QEvent* event) override {
            presses += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    // The window's own handler would see presses that the button leaves unaccepted; the filter
    // on the window catches what propagates to it.
    window_.installEventFilter(&counter);
    MoveInside();
    Press(Qt::LeftButton);
    Release(Qt::LeftButton);
    Press(Qt::RightButton);
    Release(Qt::RightButton);
    // Left and right presses on the button stop there; a press outside the button lands on the
    // window and counts once.
    EXPECT_EQ(counter.presses, 0);
    Press(Qt::LeftButton, kOutside);
    EXPECT_EQ(counter.presses, 1);
    Release(Qt::LeftButton, kOutside);
}

}  // namespace
}  // namespace tavrune
