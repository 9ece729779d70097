// Real windows on an X display (Xvfb under ctest): the window pair built in this process by the
// launcher's own creation sequence, a loopback update server, and real pointer events (xdotool).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "main_form.h"
#include "tavrune/platform/web_links.h"
#include "tavrune/settings/settings.h"
#include "tavrune/text_convert.h"

namespace tavrune {

using namespace std::chrono_literals;

constexpr QPoint kCentred{(1280 - 1092) / 2, (800 - 704) / 2};

inline const std::string kEmptyManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n</files>\n";

// Lets the window thread work until `done` holds or the time is up.
inline bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs a program to its end while this thread keeps serving its windows.
inline QString RunServed(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(5000)) << program.toStdString();
    EXPECT_TRUE(ServeUntil([&] { return process.state() == QProcess::NotRunning; }));
    QCoreApplication::processEvents();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QString Xdotool(const QStringList& arguments) { return RunServed("xdotool", arguments); }

// A left-button drag with real pointer events, in steps so that the window follows.
inline void Drag(QPoint from, QPoint by) {
    QStringList args{"mousemove",
                     QString::number(from.x()),
                     QString::number(from.y()),
                     "sleep",
                     "0.2",
                     "mousedown",
                     "1",
                     "sleep",
                     "0.2"};
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + by * step / 4;
        args << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
             << "0.1";
    }
    args << "mouseup"
         << "1"
         << "sleep"
         << "0.2";
    Xdotool(args);
    ServeUntil([] { return false; }, 300ms);
}

// The window pair built as the launcher builds it, against `baseUrl`.
class LauncherWindows {
  public:
    // The news page defaults to "news.html" on the update server.
    explicit LauncherWindows(const std::string& baseUrl, const std::string& newsUrl = {}) {
        background_ = std::make_unique<TMainForm>(TMainForm::Layer::Background);
        MainForm = background_.get();
        background_->FormCreate();  // loads the settings of this program
        background_->CentreOnScreen();
        background_->show();
        AppSettings.BaseUrl = FromUtf8(baseUrl);
        AppSettings.NewsUrl = FromUtf8(newsUrl.empty() ? baseUrl + "news.html" : newsUrl);
        foreground_ = std::make_unique<TMainForm>(TMainForm::Layer::Foreground, background_.get());
        MainFormFG = foreground_.get();
        foreground_->FormCreate();
        foreground_->CentreOnScreen();
        foreground_->show();
        EXPECT_TRUE(ServeUntil([&] {
            return background_->windowHandle()->isExposed() &&
                   foreground_->windowHandle()->isExposed();
        }));
        ServeUntil([] { return false; }, 300ms);
    }
    ~LauncherWindows() {
        foreground_.reset();
        background_.reset();
    }
    TMainForm& Background() { return *background_; }
    TMainForm& Foreground() { return *foreground_; }
    bool RunEnded() { return foreground_->Downloader && foreground_->Downloader->Finished(); }

  private:
    std::unique_ptr<TMainForm> background_;
    std::unique_ptr<TMainForm> foreground_;
};

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kEmptyManifest, "text/xml");
        });
        server.Start();
        // The manifest's paths resolve against the working directory.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(installation.Path());
        // The user's browser is not started by a test: addresses handed over are recorded.
        SetWebAddressOpener([this](const QUrl& url) { opened.push_back(url); });
    }
    void TearDown() override {
        SetWebAddressOpener({});
        std::filesystem::current_path(previous);
    }

    test::LoopbackServer server;
    test::TempDir installation;
    std::filesystem::path previous;
    std::vector<QUrl> opened;
};

// A left click with real pointer events at a point of the screen.
inline void Click(QPoint at) {
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
             "1", "sleep", "0.2"});
}

}  // namespace tavrune
