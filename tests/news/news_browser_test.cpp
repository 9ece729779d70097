/*
 * Tests the news panel (TNewsBrowser) against a loopback web site that can hold back its /news
 * answer and records every request it gets. Each test's fixture puts in a web-address opener that
 * records addresses instead of starting a browser, and a new-window notice that records text and
 * caption instead of showing a box. Tests navigate, wait for PageCompleted, and inject JavaScript
 * clicks. Loads and navigation decisions arrive asynchronously, so the tests pump the Qt event
 * loop with ProcessEventsUntil and ProcessEventsFor before asserting. TearDown destroys the panel
 * before it clears the global opener.
 */
#include "tavrune/news/news_browser.h"

#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <condition_variable>
#include <mutex>

#include "loopback_server.h"
#include "tavrune/platform/web_links.h"

namespace tavrune {
namespace {

// The ceiling for a real engine load. A waiting test ends as soon as its condition holds, so this
// only matters when something never happens.
constexpr int kWaitMs = 20000;

// Runs the event loop until `done` holds or the time is up.
template <typename Condition>
bool ProcessEventsUntil(Condition done, int timeoutMs = kWaitMs) {
    // done is checked before the deadline is, so a condition that already holds returns true even
    // with a timeout of zero.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Events are handled in slices of at most 20 ms, so the condition is checked again between
        // slices rather than only at the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The condition never holds, so this always runs until the deadline and drops the false result.
// Tests use it to let late effects surface before asserting that nothing happened.
void ProcessEventsFor(int ms) {
    ProcessEventsUntil([] { return false; }, ms);
}

// The news site on loopback: /news links to pages of all kinds; it can hold its answer back
// until the test releases it, and it records what it was asked.
class NewsSite {
  public:
    NewsSite() {
        server_.Routes().Get(
            "/news", [this](const httplib::Request& request, httplib::Response& response) {
                // The headers are recorded and waiters notified before the hold, so a test polling
                // NewsRequests sees the request while the answer is still held back.
                std::unique_lock lock(mutex_);
                newsRequests_.push_back(request.headers);
                changed_.notify_all();
                // wait_for releases mutex_ while it waits, so Release and the getters can run. The
                // 15 s cap is below kWaitMs (20 s), so a test that never releases still gets its
                // page before its own wait fails.
                changed_.wait_for(lock, std::chrono::seconds(15), [this] { return !holding_; });
                // This lets the engine keep the page for an hour. When the second load in
                // RequestsThePageFreshAtEveryStart reaches the server, that shows the panel
                // bypassed the cache.
                response.set_header("Cache-Control", "max-age=3600");
                response.set_content(NewsPage(), "text/html");
            });
        // Only /elsewhere and /popup match. Their paths are recorded, without any query, so tests
        // can prove the panel never fetched them.
        server_.Routes().Get(R"(/(elsewhere|popup))", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
            std::lock_guard lock(mutex_);
            otherRequests_.push_back(request.path);
            response.set_content("<html><body>other</body></html>", "text/html");
        });
        server_.Start();
    }

    QUrl Url(const char* path) const {
        // The path is appended with no separator, the same way NewsPage builds its links, so
        // Url("elsewhere") equals the address the page's link points to.
        return QUrl(QString::fromStdString(server_.BaseUrl()) + QLatin1String(path));
    }
    // This must be called before Navigate, so the handler finds holding_ set when the request
    // arrives.
    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        // This wakes the held /news handler, which rechecks holding_ under the lock.
        changed_.notify_all();
    }
    // This returns a copy under the lock, because the server thread appends to the list
    // concurrently.
    std::vector<httplib::Headers> NewsRequests() {
        std::lock_guard lock(mutex_);
        return newsRequests_;
    }
    std::vector<std::string> OtherRequests() {
        std::lock_guard lock(mutex_);
        return otherRequests_;
    }

  private:
    std::string NewsPage() const {
        const std::string base = server_.BaseUrl();
        // Each link exercises a different panel decision: a plain web link, a target='_blank' new
        // window, a file: address and a custom scheme. The title is checked against title().
        return "<html><head><title>Varo news</title></head><body>"
               "<a id='link' href='" +
               base +
               "elsewhere'>elsewhere</a>"
               "<a id='blank' target='_blank' href='" +
               base +
               "popup'>popup</a>"
               "<a id='file' href='file:///etc/hostname'>file</a>"
               "<a id='custom' href='tavrune-game:start'>custom</a>"
               "</body></html>";
    }

    test::LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // holding_ is guarded by mutex_ and read only in the /news handler's wait predicate.
    bool holding_ = false;
    std::vector<httplib::Headers> newsRequests_;
    std::vector<std::string> otherRequests_;
};

// Stands in for the desktop's handler of a scheme.
class DesktopHandlerRecorder : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> opened;
  public slots:
    // This is called by name through QDesktopServices, which is why the class has Q_OBJECT and the
    // file includes its moc output.
    void Open(const QUrl& url) { opened.push_back(url); }
};

class NewsPanel : public testing::Test {
  protected:
    void SetUp() override {
        // This replaces the handoff to the user's browser, so addresses the panel sends out land
        // in opened.
        SetWebAddressOpener([this](const QUrl& url) { opened.push_back(url); });
        // The window size is the launcher background's size. The panel's rectangle fits inside it:
        // 34+1024=1058 ≤ 1092 and 86+504=590 ≤ 704.
        window.resize(1092, 704);
        window.show();
    }
    void TearDown() override {
        // The panel goes first, while the recording opener is still in place. The global opener is
        // then cleared so it no longer points into this fixture.
        panel.reset();
        SetWebAddressOpener({});
    }

    // A panel over Panel1's rectangle, its box recorded instead of shown.
    void CreatePanel() {
        panel = std::make_unique<TNewsBrowser>(&window, QRect(34, 86, 1024, 504));
        panel->SetNewWindowNotice([this](const QString& text, const QString& caption) {
            boxes.push_back({text, caption});
        });
    }
    void LoadNews() {
        CreatePanel();
        // The spy is made before Navigate so a fast completion is not missed.
        QSignalSpy completed(panel.get(), &TNewsBrowser::PageCompleted);
        panel->Navigate(site.Url("news"));
        ASSERT_TRUE(completed.wait(kWaitMs));
        ASSERT_TRUE(panel->PageLoaded());
    }
    void RunScript(const QString& script) { panel->page()->runJavaScript(script); }

    // site is declared first and so is destroyed last, after the panel that talks to it.
    NewsSite site;
    QWidget window;
    std::unique_ptr<TNewsBrowser> panel;
    std::vector<QUrl> opened;
    std::vector<std::pair<QString, QString>> boxes;
};

TEST_F(NewsPanel, StaysHiddenUntilThePageHasLoaded) {
    // The hold is set before the panel exists, so its very first /news request stalls.
    site.Hold();
    CreatePanel();
    QSignalSpy completed(panel.get(), &TNewsBrowser::PageCompleted);
    panel->Navigate(site.Url("news"));
    // Seeing the request on the server proves navigation started. The next 300 ms give the panel
    // time to show itself too early, if it would.
    ASSERT_TRUE(ProcessEventsUntil([&] { return site.NewsRequests().size() == 1; }));
    ProcessEventsFor(300);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->PageLoaded());
    // The panel keeps its rectangle and parent while hidden.
    EXPECT_EQ(panel->geometry(), QRect(34, 86, 1024, 504));
    EXPECT_EQ(panel->parentWidget(), &window);

    site.Release();
    ASSERT_TRUE(completed.wait(kWaitMs));
    EXPECT_TRUE(panel->PageLoaded());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->url(), site.Url("news"));
    EXPECT_EQ(panel->title(), "Varo news");
}

TEST_F(NewsPanel, RequestsThePageFreshAtEveryStart) {
    // Destroying the panel between loads makes the second LoadNews a fresh start against a page
    // the server marked cacheable.
    LoadNews();
    panel.reset();
    LoadNews();
    const auto requests = site.NewsRequests();
    ASSERT_EQ(requests.size(), 2u);  // the second start did not read a cached copy
    for (const auto& headers : requests) {
        const auto cacheControl = headers.find("Cache-Control");
        const auto pragma = headers.find("Pragma");
        ASSERT_NE(cacheControl, headers.end());
        EXPECT_EQ(cacheControl->second, "no-cache");
        ASSERT_NE(pragma, headers.end());
        EXPECT_EQ(pragma->second, "no-cache");
    }
}

TEST_F(NewsPanel, PageNavigationsGoToTheUsersBrowser) {
    LoadNews();
    struct Case {
        const char* script;
        const char* address;
    };
    // One case is a real link click and one is a script setting the location. Both resolve against
    // /news, so 'elsewhere?timed' becomes the site's elsewhere?timed address.
    const Case cases[] = {
        {"document.getElementById('link').click()", "elsewhere"},
        {"window.location.href = 'elsewhere?timed'", "elsewhere?timed"},
    };
    for (const Case& c : cases) {
        // The list is cleared so each case expects exactly the one address it caused.
        opened.clear();
        RunScript(QString::fromLatin1(c.script));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !opened.empty(); })) << c.script;
        EXPECT_EQ(opened, std::vector<QUrl>{site.Url(c.address)});
    }
    // Once both cases are done, the panel is still on /news and the server never got /elsewhere.
    // The navigation was cancelled, not just mirrored to the browser.
    ProcessEventsFor(300);
    EXPECT_EQ(panel->url(), site.Url("news"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(site.OtherRequests().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NewsPanel, ANewWindowShowsTheBoxAndOpensNothing) {
    LoadNews();
    RunScript(QStringLiteral("document.getElementById('blank').click()"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.empty(); }));
    ProcessEventsFor(300);
    ASSERT_EQ(boxes.size(), 1u);
    // The box text is the current page's address and its caption is "NewWindow2". The popup is
    // neither opened nor fetched.
    EXPECT_EQ(boxes[0].first, site.Url("news").toString());
    EXPECT_EQ(boxes[0].second, "NewWindow2");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(site.OtherRequests().empty());
    EXPECT_EQ(panel->url(), site.Url("news"));
}

TEST_F(NewsPanel, AddressesThatAreNoWebPagesAreDropped) {
    LoadNews();
    // Whatever the engine would hand to the desktop on its own arrives here.
    DesktopHandlerRecorder desktop;
    // These handlers catch file: and tavrune-game: addresses that would otherwise go to the
    // desktop.
    QDesktopServices::setUrlHandler("tavrune-game", &desktop, "Open");
    QDesktopServices::setUrlHandler("file", &desktop, "Open");
    EXPECT_EQ(panel->page()->settings()->unknownUrlSchemePolicy(),
              QWebEngineSettings::DisallowUnknownUrlSchemes);
    RunScript(
        QStringLiteral("document.getElementById('file').click();"
                       "document.getElementById('custom').click()"));
    // Success here is the absence of any effect, so the wait is a full second rather than a wait
    // for a condition.
    ProcessEventsFor(1000);
    // The handlers are removed right away, so they do not outlive this test or its recorder.
    QDesktopServices::unsetUrlHandler("tavrune-game");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(panel->url(), site.Url("news"));

    // The panel's own decision, for addresses a page may try.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x",
                                "tavrune-game:start", "ftp://varo.example.net/"}) {
        // Each non-web address is refused and none reaches the opener.
        EXPECT_FALSE(panel->BeforeNavigate(QUrl(QString::fromLatin1(address)))) << address;
    }
    EXPECT_TRUE(opened.empty());
    // A web address is also refused in the panel but is handed to the opener, exactly once.
    EXPECT_FALSE(panel->BeforeNavigate(QUrl("https://varo.example.net/forum")));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://varo.example.net/forum")});
}

TEST_F(NewsPanel, BeforeTheFirstLoadNavigationsGoAheadAndNewWindowsAreRefusedQuietly) {
    CreatePanel();
    // Before the first load, BeforeNavigate lets navigation through, so the panel can load its own
    // page.
    EXPECT_TRUE(panel->BeforeNavigate(site.Url("news")));
    // A new window before any page has loaded is refused with no box and nothing opened.
    panel->NewWindowRequested();
    ProcessEventsFor(100);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace tavrune

#include "news_browser_test.moc"
