// The news panel: the server's news page shown inside the launcher window. It stays hidden
// until the page has loaded completely; from then on the page stays put and every link it
// follows is opened in the user's own browser (http and https pages only).
#pragma once

#include <QtCore/QRect>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <functional>

class QWebEngineProfile;

namespace tavrune {

class TNewsBrowser;

// The panel's page: routes the browser's navigation and new-window requests to the panel.
class TNewsPage : public QWebEnginePage {
    Q_OBJECT
  public:
    TNewsPage(QWebEngineProfile* profile, TNewsBrowser* browser);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

  private:
    TNewsBrowser* browser_;
};

class TNewsBrowser : public QWebEngineView {
    Q_OBJECT
  public:
    // Shows the "NewWindow2" box: an information box without owner, waiting for OK.
    using NewWindowNotice = std::function<void(const QString& text, const QString& caption)>;

    // A hidden panel over `bounds` of `parent` (the window passes Panel1's rectangle), with a
    // private profile of its own that keeps no HTTP cache, cookies or history on disk.
    TNewsBrowser(QWidget* parent, const QRect& bounds);
    ~TNewsBrowser() override;

    // Starts loading `url` afresh: never read from a cache. Call it once, right after
    // creation; once the page has loaded, the panel refuses every navigation.
    void Navigate(const QUrl& url);

    // The page has completed loading at least once (then the panel is shown).
    bool PageLoaded() const { return pageLoaded_; }

    // Replaces the box shown for a new-window request (tests); empty restores the default.
    void SetNewWindowNotice(NewWindowNotice notice);

    // The page's requests, decided here. Before the first complete load everything goes
    // ahead (the news page and its redirects); after it, the panel keeps its page: a
    // navigation is cancelled and its address handed to OpenWebAddress (web pages only,
    // everything else is dropped). Returns whether the navigation goes ahead.
    bool BeforeNavigate(const QUrl& url);
    // A request for a new window: never opened. After the first complete load the
    // "NewWindow2" box shows the panel's current address (queued, so the browser engine is
    // not held inside its own call).
    void NewWindowRequested();

  signals:
    // The page has completed loading (again); the panel has just been shown and raised.
    void PageCompleted();

  private:
    void OnLoadFinished(bool ok);

    QWebEngineProfile* profile_;
    TNewsPage* page_;
    NewWindowNotice newWindowNotice_;
    bool pageLoaded_ = false;
};

}  // namespace tavrune
