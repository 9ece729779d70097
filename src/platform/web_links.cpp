/*
 * Maps the launcher's link buttons to their addresses and passes only http or https addresses that
 * have a host to a browser opener. The QString overload parses strictly and then defers to the
 * QUrl overload. That overload checks IsWebPage and calls the opener installed by
 * SetWebAddressOpener, or QDesktopServices::openUrl when that opener is empty.
 */
#include "tavrune/platform/web_links.h"

#include <QtGui/QDesktopServices>

#include "tavrune/platform/link_addresses.h"

namespace tavrune {

namespace {

// A function-local static that is built on first use and shared by OpenWebAddress and
// SetWebAddressOpener.
WebAddressOpener& CurrentOpener() {
    static WebAddressOpener opener;
    return opener;
}

// Only pages go to the browser: the addresses come from outside (news pages), and other
// schemes would start local programs or open local files.
bool IsWebPage(const QUrl& url) {
    // The scheme is compared in lower case, so "HTTPS" or "Http" also passes.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

}  // namespace

QString WebLinkAddress(WebLink link) {
    switch (link) {
        case WebLink::Website:
            return QString::fromUtf8(links::kWebsite);
        case WebLink::Account:
            return QString::fromUtf8(links::kAccount);
        case WebLink::Discord:
            return QString::fromUtf8(links::kDiscord);
        case WebLink::Shop:
            return QString::fromUtf8(links::kShop);
        // Forum and Facebook reach the empty return, which OpenWebAddress then rejects.
        case WebLink::Forum:
        case WebLink::Facebook:
            break;
    }
    return {};
}

bool OpenWebAddress(const QUrl& address) {
    if (!IsWebPage(address)) return false;
    if (CurrentOpener()) {
        CurrentOpener()(address);
    } else {
        QDesktopServices::openUrl(address);
    }
    return true;
}

bool OpenWebAddress(const QString& address) {
    if (address.isEmpty()) return false;
    return OpenWebAddress(QUrl(address, QUrl::StrictMode));
}

void SetWebAddressOpener(WebAddressOpener opener) { CurrentOpener() = std::move(opener); }

}  // namespace tavrune
