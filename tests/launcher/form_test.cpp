// The form description: the 22 controls in their order with their settings, and the
// background layer that keeps none of them.
#include <gtest/gtest.h>

#include <QLabel>

#include "form_fixture.h"

namespace tavrune {
namespace {

// One row of the expected layout, compared field by field against the control at the same position
// in Controls().
struct ControlRow {
    const char* name;
    const char* kind;
    QRect bounds;
    int tag;
    bool visible;
    bool enabled;
};

// Rows follow the order Controls() returns, which is also the stacking order. Several controls sit
// at x 1186 or 1187, right of the form's 1092-pixel width, so they start outside the visible area.
const ControlRow kLayout[] = {
    {"background", "QLabel", {0, 0, 1092, 704}, 0, true, true},
    {"file_progress", "tavrune::TALProgressBar", {1186, 46, 661, 18}, 1, false, true},
    {"CloseBtn", "tavrune::TImgBtn", {1014, 46, 28, 28}, 0, true, true},
    {"total_progress", "tavrune::TALProgressBar", {207, 629, 428, 3}, 1, true, true},
    {"MinBtn", "tavrune::TImgBtn", {980, 46, 28, 28}, 0, true, true},
    {"ForumBtn", "tavrune::TImgBtn", {1186, 70, 47, 33}, 0, false, false},
    {"FbBtn", "tavrune::TImgBtn", {1186, 109, 47, 33}, 0, false, false},
    {"downloadStatus", "QLabel", {210, 608, 196, 14}, 1, true, true},
    {"StartBtn", "tavrune::TImgBtn", {642, 607, 200, 47}, 0, true, false},
    {"FullCheckBtn", "tavrune::TImgBtn", {50, 607, 150, 47}, 0, true, false},
    {"lblStatus", "QLabel", {204, 639, 437, 14}, 1, true, true},
    {"engBtn", "tavrune::TImgBtn", {1187, 172, 19, 12}, 0, false, false},
    {"secondlangBtn", "tavrune::TImgBtn", {1187, 190, 19, 12}, 100, false, false},
    {"speedStatus", "QLabel", {572, 608, 66, 14}, 1, true, true},
    {"fileProgress", "QLabel", {1186, 0, 120, 17}, 1, false, false},
    {"totalProgress", "QLabel", {1186, 23, 120, 17}, 1, false, false},
    {"WebsiteBtn", "tavrune::TImgBtn", {150, 46, 121, 28}, 0, true, true},
    {"AccountBtn", "tavrune::TImgBtn", {271, 46, 126, 28}, 0, true, true},
    {"DiscordBtn", "tavrune::TImgBtn", {397, 46, 129, 28}, 0, true, true},
    {"StartBtn2", "tavrune::TImgBtn", {842, 607, 200, 47}, 0, true, false},
    {"ShopBtn", "tavrune::TImgBtn", {526, 46, 104, 28}, 0, true, true},
    {"Panel1", "QFrame", {34, 86, 1024, 504}, 0, false, true},
};

// The form is built but never shown, so every check reads the settings the constructor applies.
TEST(FormDescription, TwentyTwoControlsInOrderWithTheirSettings) {
    TMainForm form(TMainForm::Layer::Foreground);
    EXPECT_EQ(form.size(), QSize(1092, 704));
    EXPECT_EQ(form.windowTitle(), "Tavrune Varo");
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    const std::vector<QWidget*> controls = form.Controls();
    // Asserting the count first stops the loop below from indexing past the end of kLayout.
    ASSERT_EQ(controls.size(), std::size(kLayout));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlRow& row = kLayout[i];
        const QWidget* control = controls[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(control->objectName(), row.name);
        EXPECT_STREQ(control->metaObject()->className(), row.kind);
        EXPECT_EQ(control->geometry(), row.bounds);
        EXPECT_EQ(control->property("Tag").toInt(), row.tag);
        // The form is never shown, so isVisible() would be false for every child; !isHidden()
        // reads each control's own visibility flag instead.
        EXPECT_EQ(!control->isHidden(), row.visible);
        const auto* button = qobject_cast<const TImgBtn*>(control);
        // Image buttons are checked through their own Enabled() flag rather than
        // QWidget::isEnabled(), so the expected value is compared with whatever the button itself
        // keeps.
        EXPECT_EQ(button ? button->Enabled() : control->isEnabled(), row.enabled);
        if (button) {
            EXPECT_TRUE(button->AutoSize());
        }
        // Stacking follows the order: each control lies above the ones before it.
        if (i > 0) {
            // The order of children() is the paint order, where a later child is drawn over an
            // earlier one. Comparing each control's index with its predecessor's checks the whole
            // chain.
            const auto& siblings = form.children();
            EXPECT_GT(siblings.indexOf(const_cast<QWidget*>(control)),
                      siblings.indexOf(controls[i - 1]));
        }
    }
    // Only the two Start buttons carry an interval of 30. The unsigned literal matches the type
    // Interval() returns.
    EXPECT_EQ(form.StartBtn->Interval(), 30u);
    EXPECT_EQ(form.StartBtn2->Interval(), 30u);
    EXPECT_EQ(form.file_progress->Max(), 100);
    // The file bar's peak offset starts at -1, while both bars share a maximum of 100.
    EXPECT_EQ(form.file_progress->PeakOffsetX(), -1);
    EXPECT_EQ(form.total_progress->Max(), 100);
}

// The table holds every label whose font and caption the constructor sets. Empty captions belong
// to labels filled in later at run time.
TEST(FormDescription, LabelsFontsColoursAndCaptions) {
    TMainForm form(TMainForm::Layer::Foreground);
    struct LabelRow {
        QLabel* label;
        const char* face;
        int pixelSize;
        QColor colour;
        const char* caption;
        Qt::Alignment alignment;
    };
    const LabelRow rows[] = {
        {form.downloadStatus, "Inter Medium", 11, QColor(0x4A, 0x46, 0x52), "", Qt::AlignLeft},
        {form.lblStatus, "Inter Medium", 11, QColor(0x4A, 0x46, 0x52), "Loading...", Qt::AlignLeft},
        {form.speedStatus, "Inter Medium", 11, QColor(0x4A, 0x46, 0x52), "", Qt::AlignRight},
        {form.fileProgress, "Cambria", 15, QColor(0xCC, 0xC3, 0xA8), "File Progress",
         Qt::AlignLeft},
        {form.totalProgress, "Cambria", 15, QColor(0xCC, 0xC3, 0xA8), "Total Progress",
         Qt::AlignLeft},
    };
    for (const LabelRow& row : rows) {
        SCOPED_TRACE(row.label->objectName().toStdString());
        EXPECT_EQ(row.label->font().family(), row.face);
        EXPECT_EQ(row.label->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(row.label->palette().color(QPalette::WindowText), row.colour);
        EXPECT_EQ(row.label->text(), row.caption);
        // The alignment is tested as a mask, so other bits, such as vertical alignment, may also
        // be set.
        EXPECT_TRUE(row.label->alignment() & row.alignment);
        EXPECT_EQ(row.label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(row.label->autoFillBackground());  // only the text is drawn
        if (row.pixelSize == 11) {                      // the status labels ask for smoothed glyphs
            EXPECT_TRUE(row.label->font().styleStrategy() & QFont::PreferAntialias);
        }
    }
    // Both the form and Panel1 carry the 11-pixel base font.
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.Panel1->font().pixelSize(), 11);
}

// Before any language or download work, every run-time field is empty, null or zero.
TEST(FormDescription, FieldsStartAtTheirInitialValues) {
    TMainForm form(TMainForm::Layer::Foreground);
    EXPECT_EQ(form.Taskbar, nullptr);
    EXPECT_TRUE(form.LanguageTexts.empty());
    EXPECT_EQ(form.LanguageBase, 0);
    EXPECT_TRUE(form.HitMask.isNull());
    EXPECT_EQ(form.Downloader, nullptr);
    EXPECT_EQ(form.Browser, nullptr);
    EXPECT_FALSE(form.PageLoaded);
}

// The background layer is translucent. It takes its size from the picture it is given, here 1100 x
// 690, not the form's 1092 x 704.
TEST(BackgroundLayer, KeepsNoControlsAndTakesThePicturesSize) {
    TMainForm form(TMainForm::Layer::Background);
    EXPECT_TRUE(form.testAttribute(Qt::WA_TranslucentBackground));
    QImage picture = Solid(1100, 690, QColor(200, 100, 50, 128));
    form.ShowBackgroundLayer(picture);
    // DestroyControls runs after the picture is shown, and afterwards no child widget may remain,
    // not even background.
    form.DestroyControls();
    EXPECT_TRUE(form.Controls().empty());
    EXPECT_EQ(form.findChildren<QWidget*>().size(), 0);
    EXPECT_EQ(form.background, nullptr);
    EXPECT_EQ(form.size(), QSize(1100, 690));
    // The expected pixel is each channel of (200, 100, 50) scaled by alpha 128/255. For example,
    // 200 * 128 / 255 is about 100.
    EXPECT_EQ(form.LayerPicture().pixel(0, 0), qRgba(100, 50, 25, 128));
}

}  // namespace
}  // namespace tavrune
