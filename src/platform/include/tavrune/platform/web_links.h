// Web pages opened in the user's own browser: the link buttons and the news panel's links.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>

namespace tavrune {

// The link buttons of the launcher window.
enum class WebLink { Website, Account, Discord, Shop, Forum, Facebook };

// The address behind a link button (see link_addresses.h); Forum and Facebook have none
// (empty: opening it does nothing).
QString WebLinkAddress(WebLink link);

// Hands `address` to the user's web browser when it is an http or https address with a host;
// anything else (empty, file:, javascript:, other schemes, malformed) is dropped. Returns
// whether it was handed over; whether the browser then opened it is not known.
bool OpenWebAddress(const QString& address);
bool OpenWebAddress(const QUrl& address);

// What hands an accepted address over. The default is QDesktopServices::openUrl; tests put a
// recorder here. An empty function restores the default. Window thread only.
using WebAddressOpener = std::function<void(const QUrl&)>;
void SetWebAddressOpener(WebAddressOpener opener);

}  // namespace tavrune
