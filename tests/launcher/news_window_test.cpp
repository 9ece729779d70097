// The news panel of the running window: hidden until the news page has completed, then showing
// it; afterwards the page keeps its place and its links go to the user's browser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "real_window.h"
#include "update_server.h"

namespace tavrune {
namespace {

// The news page's own colour, found on the screen once the panel shows it.
constexpr QRgb kPageColour = 0x2a5d8f;

// The update server with a news page that is held back until the test lets it go.
class NewsServer {
  public:
    NewsServer() {
        server_.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kEmptyManifest, "text/xml");
        });
        server_.Routes().Get("/news.html",
                             [this](const httplib::Request& request, httplib::Response& res) {
                                 std::unique_lock lock(mutex_);
                                 newsRequests_.push_back(request.headers);
                                 released_.wait_for(lock, 15s, [this] { return !holding_; });
                                 res.set_content(Page(), "text/html");
                             });
        server_.Routes().Get(R"(/(elsewhere|popup))",
                             [this](const httplib::Request& request, httplib::Response& res) {
                                 std::lock_guard lock(mutex_);
                                 otherRequests_.push_back(request.path);
                                 res.set_content("<html><body>other</body></html>", "text/html");
                             });
        server_.Start();
    }
    ~NewsServer() {
        Release();
        server_.Stop();
    }

    std::string BaseUrl() const { return server_.BaseUrl(); }
    void Release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        released_.notify_all();
    }
    std::vector<httplib::Headers> NewsRequests() {
        std::lock_guard lock(mutex_);
        return newsRequests_;
    }
    std::vector<std::string> OtherRequests() {
        std::lock_guard lock(mutex_);
        return otherRequests_;
    }

  private:
    std::string Page() const {
        const std::string base = server_.BaseUrl();
        return "<html><head><title>Varo news</title></head>"
               "<body style='margin:0;background:#2a5d8f'>"
               "<a id='link' style='position:absolute;left:0;top:0;width:240px;height:60px' "
               "href='" +
               base +
               "elsewhere'>elsewhere</a> "
               "<a id='blank' style='position:absolute;left:0;top:100px' target='_blank' href='" +
               base +
               "popup'>popup</a> "
               "<a id='file' style='position:absolute;left:0;top:200px' "
               "href='file:///etc/hostname'>file</a>"
               "</body></html>";
    }

    test::LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = true;
    std::vector<httplib::Headers> newsRequests_;
    std::vector<std::string> otherRequests_;
};

// Answers the modal boxes the window shows, recording their caption, text and icon.
class BoxAnswerer {
  public:
    struct Box {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            boxes.push_back({box->windowTitle(), box->text(), box->icon()});
            box->accept();
        });
        timer_.start(50);
    }

    std::vector<Box> boxes;

  private:
    QTimer timer_;
};

QRgb ScreenPixel(QPoint at) {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(at) & 0xFFFFFF;
}

// Lets the window work for a while (for things that must not happen).
void Serve(std::chrono::milliseconds time) {
    ServeUntil([] { return false; }, time);
}

TEST(NewsWindow, PanelShowsThePageOnceCompleteAndHandsEveryLaterNavigationToTheBrowser) {
    std::vector<QUrl> opened;
    SetWebAddressOpener([&](const QUrl& url) { opened.push_back(url); });
    NewsServer server;
    test::TempDir installation;
    test::WorkingDirectory inInstallation(installation.Path());
    BoxAnswerer answerer;
    const QString newsUrl = QString::fromStdString(server.BaseUrl() + "news.html");
    bool engineAliveWhenPanelWent = false;
    {
        LauncherWindows windows(server.BaseUrl());
        TMainForm& form = windows.Foreground();
        ASSERT_NE(form.Browser, nullptr);
        EXPECT_EQ(form.Browser->parentWidget(), &form);
        EXPECT_EQ(form.Browser->geometry(), QRect(34, 86, 1024, 504));
        EXPECT_EQ(form.Browser->geometry(), form.Panel1->geometry());

        // Loading: the panel is not there, the window shows its background picture.
        ASSERT_TRUE(ServeUntil([&] { return !server.NewsRequests().empty(); }));
        Serve(300ms);
        const QPoint middle = kCentred + form.Panel1->geometry().center();
        EXPECT_TRUE(form.Browser->isHidden());
        EXPECT_FALSE(form.PageLoaded);
        EXPECT_NE(ScreenPixel(middle), kPageColour);

        server.Release();
        ASSERT_TRUE(ServeUntil([&] { return form.PageLoaded; }));
        EXPECT_TRUE(form.Browser->isVisible());
        ASSERT_TRUE(ServeUntil([&] { return ScreenPixel(middle) == kPageColour; }, 5s))
            << "the panel shows the page";
        // The page is fetched afresh, never from a cache.
        const auto requests = server.NewsRequests();
        ASSERT_EQ(requests.size(), 1u);
        const auto cacheControl = requests[0].find("Cache-Control");
        ASSERT_NE(cacheControl, requests[0].end());
        EXPECT_EQ(cacheControl->second, "no-cache");

        // The page's own script follows its links; the panel keeps its page.
        const auto run = [&](const std::string& script) {
            form.Browser->page()->runJavaScript(QString::fromStdString(script));
        };
        run("document.getElementById('link').click()");
        ASSERT_TRUE(ServeUntil([&] { return !opened.empty(); }, 5s));
        EXPECT_EQ(opened.back(), QUrl(QString::fromStdString(server.BaseUrl() + "elsewhere")));

        run("document.getElementById('blank').click()");
        ASSERT_TRUE(ServeUntil([&] { return !answerer.boxes.empty(); }, 5s));
        EXPECT_EQ(answerer.boxes[0].caption, "NewWindow2");
        EXPECT_EQ(answerer.boxes[0].text, newsUrl);  // the panel's page, not the new window's
        EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Information);

        run("document.getElementById('file').click()");
        Serve(500ms);
        run("window.location.href = '" + server.BaseUrl() + "elsewhere?moved'");
        ASSERT_TRUE(ServeUntil([&] { return opened.size() >= 2; }, 5s));
        // And the user's own click on the link.
        Click(kCentred + form.Browser->geometry().topLeft() + QPoint(120, 30));
        ASSERT_TRUE(ServeUntil([&] { return opened.size() >= 3; }, 5s));
        Serve(300ms);

        EXPECT_EQ(opened, (std::vector<QUrl>{
                              QUrl(QString::fromStdString(server.BaseUrl() + "elsewhere")),
                              QUrl(QString::fromStdString(server.BaseUrl() + "elsewhere?moved")),
                              QUrl(QString::fromStdString(server.BaseUrl() + "elsewhere")),
                          }))
            << "the blank-target link opens nothing and the file: link is dropped";
        EXPECT_EQ(answerer.boxes.size(), 1u);
        EXPECT_TRUE(server.OtherRequests().empty());
        EXPECT_EQ(form.Browser->url(), QUrl(newsUrl));
        EXPECT_EQ(ScreenPixel(middle), kPageColour);

        // The panel goes first when the window goes, before the update engine.
        QObject::connect(form.Browser.get(), &QObject::destroyed,
                         [&] { engineAliveWhenPanelWent = form.Downloader != nullptr; });
    }
    EXPECT_TRUE(engineAliveWhenPanelWent);
    SetWebAddressOpener({});
}

}  // namespace
}  // namespace tavrune
