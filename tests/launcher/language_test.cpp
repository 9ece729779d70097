// Language texts: the status-label Tag protocol, the captions, the font face and the big
// buttons' pictures, at start and through the two language buttons.
#include <gtest/gtest.h>

#include "form_fixture.h"

namespace tavrune {
namespace {

// Each test starts after one ApplyLanguage call on a form whose pack and button pictures come from
// FormFixture.
class Language : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        // The empty argument applies the current block, and LanguageBase is still 0 at this point.
        form->ApplyLanguage({});
    }
    QString Status() const { return form->lblStatus->text(); }
    int Tag() const { return form->lblStatus->property("Tag").toInt(); }
    // Pack pictures are solid, so a single pixel identifies which pack id a button shows, through
    // PackColour.
    QColor Shown(const TImgBtn* button) const { return button->Picture().pixelColor(0, 0); }
};

TEST_F(Language, StartShowsTheFirstBlock) {
    // Eighteen texts are loaded for block 0.
    EXPECT_EQ(form->LanguageTexts.size(), 18u);
    EXPECT_EQ(Status(), "Checking files, please wait...");
    EXPECT_EQ(form->fileProgress->text(), "File Progress");
    EXPECT_EQ(form->totalProgress->text(), "Total Progress");
    for (const QLabel* label : {form->lblStatus, form->downloadStatus, form->speedStatus,
                                form->totalProgress, form->fileProgress}) {
        EXPECT_EQ(label->font().family(), "Inter Medium");
    }
    EXPECT_EQ(form->fileProgress->font().pixelSize(), 15);  // other attributes unchanged
    // The three big buttons are disabled: they show their disabled pictures of block 0.
    EXPECT_EQ(Shown(form->FullCheckBtn), PackColour(50));
    EXPECT_EQ(Shown(form->StartBtn2), PackColour(53));
    EXPECT_EQ(Shown(form->StartBtn), PackColour(54));
    EXPECT_EQ(form->StartBtn->UpPict().pixelColor(0, 0), PackColour(56));
    EXPECT_EQ(form->StartBtn->DownPict().pixelColor(0, 0), PackColour(56));
    EXPECT_EQ(form->StartBtn->OverPict().pixelColor(0, 0), PackColour(58));
    EXPECT_EQ(form->StartBtn2->OverPict().pixelColor(0, 0), PackColour(57));
    EXPECT_EQ(form->FullCheckBtn->UpPict().pixelColor(0, 0), PackColour(51));
    EXPECT_EQ(form->FullCheckBtn->OverPict().pixelColor(0, 0), PackColour(52));
    // AutoSize gives StartBtn the size of its pack picture. Ids from base+53 to base+58 are 200 x
    // 47, while ids up to base+52 are 150 wide.
    EXPECT_EQ(form->StartBtn->size(), QSize(200, 47));
}

TEST_F(Language, PositiveTagShowsTheEntryInTheNewLanguage) {
    form->lblStatus->setProperty("Tag", 3);
    form->lblStatus->setText("Could not update files");
    // Switching to the second block moves LanguageBase to 100. A positive Tag then selects that
    // entry of the new block, whatever text was shown before, and the Tag is kept.
    form->secondlangBtnClick();
    EXPECT_EQ(form->LanguageBase, 100);
    EXPECT_EQ(Status(), QString::fromUtf8("لم يتم تحديث الملفات"));
    EXPECT_EQ(Tag(), 3);
    EXPECT_EQ(form->fileProgress->text(), QString::fromUtf8("حميل"));
    EXPECT_EQ(form->totalProgress->text(), QString::fromUtf8("جاري ال"));
}

// With a negative Tag, the text after the entry, here " data\\a.dat", survives the switch in both
// directions while the entry itself is replaced.
TEST_F(Language, NegativeTagCarriesTheArgumentBothWays) {
    form->lblStatus->setProperty("Tag", -4);
    form->lblStatus->setText("Downloading data\\a.dat");
    form->secondlangBtnClick();
    EXPECT_EQ(Status(), QString::fromUtf8("تحميل data\\a.dat"));
    EXPECT_EQ(Tag(), -4);
    form->engBtnClick();
    EXPECT_EQ(form->LanguageBase, 0);
    EXPECT_EQ(Status(), "Downloading data\\a.dat");
}

// Tag 0 exempts lblStatus's text and the label fonts. A face set by hand on speedStatus is
// therefore kept.
TEST_F(Language, TagZeroLeavesTheStatusAndFontsAlone) {
    form->lblStatus->setProperty("Tag", 0);
    form->lblStatus->setText("Something of its own");
    QFont other = form->speedStatus->font();
    other.setFamilies({"Cambria"});
    form->speedStatus->setFont(other);
    form->secondlangBtnClick();
    EXPECT_EQ(Status(), "Something of its own");
    EXPECT_EQ(form->speedStatus->font().family(), "Cambria");
    // The progress captions and the pictures change all the same.
    EXPECT_EQ(form->fileProgress->text(), QString::fromUtf8("حميل"));
    // The picture id is the block base plus the slot, here 100 + 54 = 154.
    EXPECT_EQ(Shown(form->StartBtn), PackColour(154));
}

// Clicking the language already in use applies nothing, so a stale caption and a hand-set picture
// both stay.
TEST_F(Language, ClickingTheCurrentLanguageChangesNothing) {
    form->lblStatus->setText("Stale caption");
    form->StartBtn->SetPicture(Solid(200, 47, Qt::red));
    form->engBtnClick();
    EXPECT_EQ(form->LanguageBase, 0);
    EXPECT_EQ(Status(), "Stale caption");
    EXPECT_EQ(Shown(form->StartBtn), QColor(Qt::red));
}

// The shown picture follows each button's state. The enabled StartBtn goes from 56 to its new up
// picture 156, while the disabled buttons take their block-100 disabled pictures.
TEST_F(Language, DisabledButtonsShowTheirNewDisabledPictureEnabledOnesTheirUpPicture) {
    form->StartBtn->SetEnabled(true);  // StartBtn2 and FullCheckBtn stay disabled
    EXPECT_EQ(Shown(form->StartBtn), PackColour(56));
    form->secondlangBtnClick();
    EXPECT_EQ(Shown(form->StartBtn), PackColour(156));
    EXPECT_EQ(Shown(form->StartBtn2), PackColour(153));
    EXPECT_EQ(Shown(form->FullCheckBtn), PackColour(150));
    EXPECT_EQ(form->StartBtn2->UpPict().pixelColor(0, 0), PackColour(155));
    EXPECT_EQ(form->StartBtn->DisPict().pixelColor(0, 0), PackColour(154));
}

// Id 155 is StartBtn2's up picture in block 100, so loading it throws. Pictures assigned before it
// keep their new values, and those after it keep their block-0 values.
TEST_F(Language, MissingPackPictureStopsAtThatImage) {
    auto images = TestPack();
    images.erase(155);
    form->Pack.LoadFromImages(images);
    form->LanguageBase = 100;
    EXPECT_THROW(form->ApplyLanguage({}), std::exception);
    EXPECT_EQ(form->StartBtn2->DisPict().pixelColor(0, 0), PackColour(153));  // before it
    EXPECT_EQ(form->StartBtn->UpPict().pixelColor(0, 0), PackColour(56));     // after it
}

}  // namespace
}  // namespace tavrune
