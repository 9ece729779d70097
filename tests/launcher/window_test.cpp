// The launcher on a real X display: the stamped launcher executable started against a loopback
// update server, and the two windows built in this process by the same creation sequence, driven
// with real pointer events (xdotool).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "real_window.h"
#include "window_shape.h"

namespace tavrune {
namespace {

using namespace std::chrono_literals;

TEST_F(RealWindow, UpdateRunShowsItsProgressAndEndsReady) {
    // A manifest that arrives slowly, in pieces, so that every step can be seen.
    test::LoopbackServer slow;
    // The XML comment holds 600000 dots, so the list names no files and the run ends with
    // everything up to date.
    const std::string manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n<!--" +
                                 std::string(600000, '.') + "-->\n</files>\n";
    slow.Routes().Get("/files.xml", [&](const httplib::Request&, httplib::Response& res) {
        // Each call of the provider waits 150 ms and then sends up to 100000 bytes from the offset
        // asked for. The just over 600000 bytes therefore leave in seven pieces, over roughly a
        // second.
        res.set_content_provider(manifest.size(), "text/xml",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(150ms);
                                     const std::size_t n =
                                         std::min<std::size_t>(100000, manifest.size() - offset);
                                     sink.write(manifest.data() + offset, n);
                                     return true;
                                 });
    });
    slow.Start();

    LauncherWindows windows(slow.BaseUrl());
    TMainForm& form = windows.Foreground();
    std::set<QString> statuses, sizes, speeds;
    std::set<std::int64_t> totals, files;
    bool shot = false;
    // Each round samples the controls. The sets keep only distinct values, so the counts below
    // show how many different states were seen.
    ASSERT_TRUE(ServeUntil([&] {
        if (!shot && form.downloadStatus->text() == "0.3 MB of 0.6 MB") {
            // For review: the window in the middle of a transfer.
            shot = true;
            // The artifacts path is joined to the file name by literal concatenation, so
            // TAVRUNE_ARTIFACTS must expand to a string literal.
            std::filesystem::create_directories(TAVRUNE_ARTIFACTS);
            QGuiApplication::primaryScreen()->grabWindow(0).save(TAVRUNE_ARTIFACTS
                                                                 "/launcher_downloading.png");
        }
        statuses.insert(form.lblStatus->text());
        if (form.downloadStatus->isVisible()) sizes.insert(form.downloadStatus->text());
        if (form.speedStatus->isVisible()) speeds.insert(form.speedStatus->text());
        totals.insert(form.total_progress->Position());
        files.insert(form.file_progress->Position());
        return windows.RunEnded();
    }));
    // Serves a little longer, so that hand-overs queued at the end of the run are applied before
    // the checks.
    ServeUntil([] { return false; }, 200ms);

    EXPECT_TRUE(statuses.contains("Downloading updates list"));
    EXPECT_TRUE(sizes.contains("0.3 MB of 0.6 MB"));  // the size text follows the transfer
    EXPECT_GE(sizes.size(), 4u);
    EXPECT_GE(speeds.size(), 3u);  // the speed text follows the transfer
    EXPECT_GE(totals.size(), 4u);  // the total bar moves
    EXPECT_GE(files.size(), 4u);
    EXPECT_EQ(form.lblStatus->text(), "All files are up to date, You may start the game");
    // At the end, both bars are full and the size and speed texts are hidden again.
    EXPECT_EQ(form.total_progress->Position(), form.total_progress->Max());
    EXPECT_EQ(form.file_progress->Position(), form.file_progress->Max());
    EXPECT_TRUE(form.downloadStatus->isHidden());
    EXPECT_TRUE(form.speedStatus->isHidden());
    EXPECT_TRUE(form.StartBtn->Enabled());
    EXPECT_TRUE(form.StartBtn2->Enabled());
    EXPECT_TRUE(form.FullCheckBtn->Enabled());
}

// kCentred is (94, 48): the 1092 by 704 skin centred on a 1280 by 800 screen.
TEST_F(RealWindow, BothLayersShowTheSkinCentred) {
    LauncherWindows windows(server.BaseUrl());
    EXPECT_EQ(windows.Background().geometry(), QRect(kCentred, QSize(1092, 704)));
    EXPECT_EQ(windows.Foreground().geometry(), QRect(kCentred, QSize(1092, 704)));
    EXPECT_EQ(windows.Foreground().windowHandle()->transientParent(),
              windows.Background().windowHandle());
    // Only the foreground window gets a taskbar entry.
    EXPECT_NE(windows.Foreground().Taskbar, nullptr);  // the session bus carries its progress
    EXPECT_EQ(windows.Background().Taskbar, nullptr);
    // What the X server shows: the foreground's own pixel of a button, the background's
    // picture where the foreground lets it through.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    TMainForm& fg = windows.Foreground();
    const QImage close = fg.CloseBtn->Picture().convertToFormat(QImage::Format_ARGB32);
    const QPoint middle(close.width() / 2, close.height() / 2);
    ASSERT_EQ(qAlpha(close.pixel(middle)), 255);
    // The alpha byte is masked off on both sides, so only the colour on screen is compared. The
    // middle pixel must be opaque for the screen to match it exactly.
    EXPECT_EQ(screen.pixel(kCentred + fg.CloseBtn->pos() + middle) & 0xFFFFFF,
              close.pixel(middle) & 0xFFFFFF);
    const QImage& layer = windows.Background().LayerPicture();
    const QPoint plate(600, 20);  // the stone frame: not part of the foreground
    ASSERT_FALSE(fg.ShapeRegion().contains(plate));
    ASSERT_EQ(qAlpha(layer.pixel(plate)), 255);
    // Where the foreground's shape is absent and the layer is opaque, the screen shows the layer's
    // colour unchanged.
    EXPECT_EQ(screen.pixel(kCentred + plate) & 0xFFFFFF, layer.pixel(plate) & 0xFFFFFF);
}

TEST_F(RealWindow, PressOnATransparentButtonPixelReachesTheBackgroundLayer) {
    LauncherWindows windows(server.BaseUrl());
    TMainForm& fg = windows.Foreground();
    // A fully transparent pixel of a top-row button, over an opaque pixel of the background.
    const QImage picture = fg.WebsiteBtn->Picture().convertToFormat(QImage::Format_ARGB32);
    // Scans row by row for the first pixel that is transparent in the button and opaque in the
    // layer beneath. The break leaves the row, and the outer condition then stops the scan.
    QPoint hole(-1, -1);
    for (int y = 0; y < picture.height() && hole.x() < 0; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint at = fg.WebsiteBtn->pos() + QPoint(x, y);
            if (qAlpha(picture.pixel(x, y)) == 0 &&
                qAlpha(windows.Background().LayerPicture().pixel(at)) == 255) {
                hole = QPoint(x, y);
                break;
            }
        }
    }
    ASSERT_GE(hole.x(), 0) << "the website button's picture has no transparent pixel";
    const QPoint inWindow = fg.WebsiteBtn->pos() + hole;
    EXPECT_FALSE(fg.ShapeRegion().contains(inWindow));

    QSignalSpy clicks(fg.WebsiteBtn, &TImgBtn::OnClick);
    // The flag is set to true first, so a false afterwards shows the press was not handled as a
    // foreground drag.
    LastHitWasDrag = true;
    // The drag starts in screen coordinates: the window's origin kCentred plus the point within
    // the window.
    Drag(kCentred + inWindow, QPoint(40, 30));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(LastHitWasDrag);  // the press went to MainForm
    // Both layers moved by the full (40, 30).
    EXPECT_EQ(windows.Background().pos(), kCentred + QPoint(40, 30));
    EXPECT_EQ(fg.pos(), kCentred + QPoint(40, 30));
}

TEST_F(RealWindow, DraggingALabelMovesBothLayersTogether) {
    LauncherWindows windows(server.BaseUrl());
    TMainForm& fg = windows.Foreground();
    for (QWidget* label :
         {static_cast<QWidget*>(fg.lblStatus), static_cast<QWidget*>(fg.total_progress)}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // The start is read again for each control, since the first drag has already moved the
        // windows; a top-level widget's pos() is in screen coordinates.
        const QPoint start = fg.pos();
        Drag(start + label->geometry().center(), QPoint(-25, 35));
        EXPECT_TRUE(LastHitWasDrag);
        // Both controls are drag areas, and each drag moves the windows by (-25, 35).
        EXPECT_EQ(fg.pos(), start + QPoint(-25, 35));
        EXPECT_EQ(windows.Background().pos(), fg.pos());
    }
}

TEST_F(RealWindow, PressOnAnImageButtonClicksIt) {
    LauncherWindows windows(server.BaseUrl());
    TMainForm& fg = windows.Foreground();
    QSignalSpy clicks(fg.WebsiteBtn, &TImgBtn::OnClick);
    // The opaque pixel of the button's picture nearest to its middle.
    const QImage picture = fg.WebsiteBtn->Picture().convertToFormat(QImage::Format_ARGB32);
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    QPoint opaque(-1, -1);
    // The Manhattan distance to the middle picks the pixel; on a tie, the first pixel found in row
    // order is kept.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) == 255 &&
                (opaque.x() < 0 ||
                 (QPoint(x, y) - middle).manhattanLength() < (opaque - middle).manhattanLength())) {
                opaque = QPoint(x, y);
            }
        }
    }
    ASSERT_GE(opaque.x(), 0);
    const QPoint at = kCentred + fg.WebsiteBtn->pos() + opaque;
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
             "1", "sleep", "0.2"});
    // Waits at most two seconds for the click to arrive.
    ServeUntil([&] { return clicks.count() > 0; }, 2s);
    EXPECT_EQ(clicks.count(), 1);
    // The fixture's opener records the addresses handed over, so exactly one link was passed on:
    // the website's.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(WebLinkAddress(WebLink::Website))});
    EXPECT_EQ(fg.pos(), kCentred);  // a button never drags
    EXPECT_EQ(windows.Background().pos(), kCentred);
}

TEST_F(RealWindow, MinimiseButtonTakesBothLayersAwayAndBack) {
    LauncherWindows windows(server.BaseUrl());
    TMainForm& fg = windows.Foreground();
    const QPoint at = kCentred + fg.MinBtn->geometry().center();
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
             "1", "sleep", "0.2"});
    // A click on MinBtn minimises the background and hides the foreground; the test allows up to
    // three seconds for this.
    ASSERT_TRUE(ServeUntil([&] { return windows.Background().isMinimized(); }, 3s));
    EXPECT_TRUE(fg.isHidden());
    // Restoring the background alone brings the foreground back, at the same position.
    windows.Background().showNormal();
    ServeUntil([] { return false; }, 300ms);
    EXPECT_TRUE(fg.isVisible());
    EXPECT_EQ(fg.pos(), windows.Background().pos());
}

TEST_F(RealWindow, CompositedBackgroundBlendsItsAlphaWithTheDesktop) {
    QProcess compositor;
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted(5000));
    // Waits up to five seconds for the compositing manager to be seen on the display.
    ASSERT_TRUE(ServeUntil([] { return CompositingManagerRunning(); }, 5s));
    {
        LauncherWindows windows(server.BaseUrl());
        // With a compositor, the translucent layer needs no outline mask.
        EXPECT_TRUE(windows.Background().mask().isEmpty());  // no outline mask needed
        ServeUntil([] { return false; }, 500ms);
        const QImage after = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QImage& layer = windows.Background().LayerPicture();
        // The desktop as the compositor paints it, outside the window: one colour.
        const QRgb below = after.pixel(5, 5);
        // The desktop is checked to be one colour by comparing two opposite corners outside the
        // window.
        ASSERT_EQ(after.pixel(1275, 795), below);
        int translucent = 0;
        // Every third pixel in each direction is checked, stopping after 50 translucent ones.
        for (int y = 0; y < layer.height() && translucent < 50; y += 3) {
            for (int x = 0; x < layer.width() && translucent < 50; x += 3) {
                const QRgb pixel = layer.pixel(x, y);  // premultiplied
                const int a = qAlpha(pixel);
                // Opaque pixels and those under the foreground's shape are skipped, since they
                // show no desktop.
                if (a == 255 || windows.Foreground().ShapeRegion().contains(QPoint(x, y))) continue;
                const QRgb shown = after.pixel(kCentred + QPoint(x, y));
                // A premultiplied over-blend: the top value plus the desktop scaled by the missing
                // alpha. For example, a = 128 with red 100 over desktop red 60 gives 100 + 60 *
                // 127 / 255 = 100 + 29 = 129.
                const auto blend = [&](int top, int under) {
                    return top + under * (255 - a) / 255;
                };
                // A difference of up to 2 per channel is allowed, for rounding.
                EXPECT_NEAR(qRed(shown), blend(qRed(pixel), qRed(below)), 2) << x << "," << y;
                EXPECT_NEAR(qGreen(shown), blend(qGreen(pixel), qGreen(below)), 2);
                EXPECT_NEAR(qBlue(shown), blend(qBlue(pixel), qBlue(below)), 2);
                // Fully transparent pixels are checked against the desktop too, but only partly
                // transparent ones are counted.
                if (a > 0) ++translucent;
            }
        }
        EXPECT_GT(translucent, 0) << "the skin has no translucent pixel";
    }
    compositor.kill();
    compositor.waitForFinished();
}

TEST_F(RealWindow, WithoutCompositorTheOutlineFollowsTheSkin) {
    // The test depends on no compositing manager running on the display.
    ASSERT_FALSE(CompositingManagerRunning());
    LauncherWindows windows(server.BaseUrl());
    QImage picture;
    // Takes the background's skin picture from its pack, so the outline is built from the same
    // image.
    windows.Background().Pack.GetImage(-1, picture);
    const QRegion outline = NonTransparentRegion(picture);
    // Without a compositor, the background's mask is exactly the skin's non-transparent pixels.
    EXPECT_TRUE((windows.Background().mask() ^ outline).isEmpty());
    EXPECT_NE(outline, QRegion(picture.rect()));  // the skin has see-through pixels
}

}  // namespace
}  // namespace tavrune
