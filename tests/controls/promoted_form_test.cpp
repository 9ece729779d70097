// The window builds its controls from a Qt Designer form that promotes plain widgets to them.
#include <gtest/gtest.h>

#include <QWidget>

#include "ui_promoted_form.h"

namespace tavrune {
namespace {

TEST(PromotedForm, SetsTheControlsPropertiesByName) {
    QWidget form;
    Ui::PromotedForm ui;
    ui.setupUi(&form);

    EXPECT_EQ(ui.file_progress->size(), QSize(661, 18));
    EXPECT_EQ(ui.file_progress->Max(), 5000000000LL);
    EXPECT_EQ(ui.file_progress->PeakOffsetX(), -1);

    EXPECT_EQ(ui.StartBtn->Interval(), 30u);
    EXPECT_EQ(ui.StartBtn->Timer().interval(), 30);
    EXPECT_TRUE(ui.StartBtn->AutoSize());
    // The form's "enabled false" reaches the button's own flag and state.
    EXPECT_FALSE(ui.StartBtn->Enabled());
    EXPECT_EQ(ui.StartBtn->State(), TImgBtn::Disabled);
    // No picture yet: automatic sizing keeps the form's size.
    EXPECT_EQ(ui.StartBtn->size(), QSize(200, 47));
}

}  // namespace
}  // namespace tavrune
