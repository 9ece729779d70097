// The link buttons: each click hands its fixed page to the user's browser; the hidden buttons
// have no page and open nothing. The process settings the window needs.
#include <gtest/gtest.h>

#include <QUrl>
#include <vector>

#include "form_fixture.h"
#include "tavrune/platform/web_links.h"

namespace tavrune {
namespace {

class LinkButtons : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        SetWebAddressOpener([this](const QUrl& url) { opened.push_back(url); });
    }
    void TearDown() override { SetWebAddressOpener({}); }

    std::vector<QUrl> opened;
};

TEST_F(LinkButtons, EachButtonOpensItsOwnPage) {
    struct Row {
        TImgBtn* button;
        WebLink link;
    };
    const Row rows[] = {{form->WebsiteBtn, WebLink::Website},
                        {form->AccountBtn, WebLink::Account},
                        {form->DiscordBtn, WebLink::Discord},
                        {form->ShopBtn, WebLink::Shop}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button->objectName().toStdString());
        opened.clear();
        emit row.button->OnClick();
        const QUrl expected(WebLinkAddress(row.link));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(expected.scheme(), "https");
        EXPECT_EQ(opened, std::vector<QUrl>{expected});
    }
}

TEST_F(LinkButtons, HiddenButtonsOpenNothing) {
    for (TImgBtn* button : {form->ForumBtn, form->FbBtn}) {
        emit button->OnClick();
    }
    EXPECT_TRUE(opened.empty());
}

// The news view draws in software, so that the window stays a plain raster window whose
// repaints cost no OpenGL composition; a choice of the user's environment is kept.
TEST(WindowProcess, DrawsTheNewsViewInSoftwareUnlessTheUserChoseOtherwise) {
    qunsetenv("QT_QUICK_BACKEND");
    PrepareWindowProcess();
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), "software");
    qputenv("QT_QUICK_BACKEND", "rhi");
    PrepareWindowProcess();
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), "rhi");
}

}  // namespace
}  // namespace tavrune
