#include "tavrune/news/news_browser.h"

#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWidgets/QMessageBox>

#include "tavrune/platform/web_links.h"

namespace tavrune {

namespace {

void ShowNewWindowBox(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, nullptr);
    box.exec();
}

}  // namespace

TNewsPage::TNewsPage(QWebEngineProfile* profile, TNewsBrowser* browser)
    : QWebEnginePage(profile, browser), browser_(browser) {}

bool TNewsPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    return browser_->BeforeNavigate(url);
}

QWebEnginePage* TNewsPage::createWindow(WebWindowType) {
    browser_->NewWindowRequested();
    return nullptr;
}

TNewsBrowser::TNewsBrowser(QWidget* parent, const QRect& bounds)
    : QWebEngineView(parent),
      // No storage name: off the record, nothing of the news site is kept between starts.
      profile_(new QWebEngineProfile(this)),
      newWindowNotice_(ShowNewWindowBox) {
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    page_ = new TNewsPage(profile_, this);
    // Addresses of other programs (mailto:, custom schemes) are never handed to the desktop
    // by the engine itself: the page is outside input.
    page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    setPage(page_);
    setGeometry(bounds);
    hide();
    connect(page_, &QWebEnginePage::loadFinished, this, &TNewsBrowser::OnLoadFinished);
}

TNewsBrowser::~TNewsBrowser() {
    // The page must go before its profile, which as the older child would be deleted first.
    delete page_;
}

void TNewsBrowser::Navigate(const QUrl& url) {
    QWebEngineHttpRequest request(url);
    request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    request.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    page_->load(request);
}

void TNewsBrowser::SetNewWindowNotice(NewWindowNotice notice) {
    newWindowNotice_ = notice ? std::move(notice) : NewWindowNotice(ShowNewWindowBox);
}

bool TNewsBrowser::BeforeNavigate(const QUrl& url) {
    if (!pageLoaded_) return true;
    OpenWebAddress(url);
    return false;
}

void TNewsBrowser::NewWindowRequested() {
    // Before the page has loaded, a new window is refused without a word: the panel opens
    // no windows of its own.
    if (!pageLoaded_) return;
    const QString text = page_->url().toString();
    QTimer::singleShot(0, this,
                       [this, text] { newWindowNotice_(text, QStringLiteral("NewWindow2")); });
}

void TNewsBrowser::OnLoadFinished(bool ok) {
    // A refused navigation also ends in loadFinished(false) for the page still shown: only
    // a successful load counts.
    if (!ok) return;
    pageLoaded_ = true;
    show();
    raise();
    update();
    emit PageCompleted();
}

}  // namespace tavrune
