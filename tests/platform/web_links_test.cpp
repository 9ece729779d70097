/*
 * Checks the web link functions. OpenWebAddress passes only http and https addresses that have a
 * host to the opener. WebLinkAddress gives each button's address, and hidden buttons get an empty
 * one. The fixture installs an opener with SetWebAddressOpener that records each URL instead of
 * starting a browser, and removes it in TearDown so later tests see no recorder.
 */
#include "tavrune/platform/web_links.h"

#include <gtest/gtest.h>

#include <QtCore/QUrl>
#include <vector>

namespace tavrune {
namespace {

class WebLinks : public testing::Test {
  protected:
    void SetUp() override {
        // The lambda captures this, so TearDown must clear the opener before the fixture and its
        // vector are destroyed.
        SetWebAddressOpener([this](const QUrl& url) { opened.push_back(url.toString()); });
    }
    void TearDown() override { SetWebAddressOpener({}); }
    std::vector<QString> opened;
};

struct SchemeCase {
    const char* address;
    bool handedOver;
};

TEST_F(WebLinks, OnlyWebPagesAreHandedToTheBrowser) {
    const SchemeCase cases[] = {
        {"http://varo.example.net/news/1", true},
        {"https://account.varo.example.net/donations", true},
        {"HTTPS://Varo.Example.net/", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(document.cookie)", false},
        {"ftp://varo.example.net/client.zip", false},
        {"mailto:support@varo.example.net", false},
        {"tavrune-game:start", false},
        {"http:///no-host", false},
        {"not an address", false},
    };
    for (const SchemeCase& c : cases) {
        opened.clear();
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(OpenWebAddress(address), c.handedOver) << c.address;
        if (c.handedOver) {
            ASSERT_EQ(opened.size(), 1u) << c.address;
            // Both sides are compared as QUrl because the recorded text is url.toString(), whose
            // form may differ from the input, as with the upper-case scheme and host.
            EXPECT_EQ(QUrl(opened[0]), QUrl(address)) << c.address;
        } else {
            EXPECT_TRUE(opened.empty()) << c.address;
        }
    }
}

TEST_F(WebLinks, ButtonAddressesAreSecureAndTheShopLivesUnderTheAccountPanel) {
    for (WebLink link : {WebLink::Website, WebLink::Account, WebLink::Discord, WebLink::Shop}) {
        // StrictMode makes a malformed address fail isValid instead of being parsed leniently.
        const QUrl url(WebLinkAddress(link), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_FALSE(url.host().isEmpty());
    }
    EXPECT_TRUE(WebLinkAddress(WebLink::Website).endsWith('/'));
    EXPECT_TRUE(WebLinkAddress(WebLink::Account).endsWith('/'));
    // This works only because the Account address ends with '/', as checked just above.
    EXPECT_EQ(WebLinkAddress(WebLink::Shop), WebLinkAddress(WebLink::Account) + "donations");

    EXPECT_TRUE(OpenWebAddress(WebLinkAddress(WebLink::Discord)));
    EXPECT_EQ(opened, std::vector<QString>{WebLinkAddress(WebLink::Discord)});
}

TEST_F(WebLinks, HiddenButtonsOpenNothing) {
    for (WebLink link : {WebLink::Forum, WebLink::Facebook}) {
        EXPECT_TRUE(WebLinkAddress(link).isEmpty());
        // An empty address is refused, so a hidden button cannot open anything.
        EXPECT_FALSE(OpenWebAddress(WebLinkAddress(link)));
    }
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace tavrune
