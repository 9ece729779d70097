// TMainForm: the launcher's window class. Two instances lie on top of each other: MainForm,
// the background layer that shows the skin with per-pixel alpha and owns the taskbar entry,
// and MainFormFG, the foreground that holds the controls, the language texts, the news panel
// and the update engine.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher_resources.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/news/news_browser.h"
#include "tavrune/platform/taskbar_progress.h"
#include "ui_main_form.h"

namespace tavrune {

class WindowSink;

class TMainForm : public QWidget, public Ui::TMainForm {
    Q_OBJECT

  public:
    enum class Layer { Background, Foreground };

    // Builds the form from its description (all 22 controls) and sets the fields to their
    // initial values. The foreground is a window of its own, kept above `owner` (MainForm).
    explicit TMainForm(Layer layer, TMainForm* owner = nullptr);
    ~TMainForm() override;

    // The creation sequence; which one runs depends on whether this window is MainForm.
    // MainForm: a settings failure ends the process with exit code 1.
    void FormCreate();

    // The controls in creation (and stacking) order; destroyed ones are left out.
    std::vector<QWidget*> Controls() const;

    // Creation steps, public so that each can be run and checked on its own.
    void ShowBackgroundLayer(const QImage& picture);  // MainForm: the per-pixel-alpha layer
    void DestroyControls();                           // MainForm: from the last to the first
    void ApplyLanguage(const std::string& argument);
    void BuildForegroundRegion();  // region of the controls, then the colour key
    void BuildHitMask();
    void CreateNewsBrowser();
    void StartDownloader(bool fullCheck);
    // Puts the window centred on its screen by its own size.
    void CentreOnScreen();

    // The foreground's region as given to the window (before and after the colour key).
    const QRegion& ControlRegion() const { return controlRegion_; }
    const QRegion& ShapeRegion() const { return shapeRegion_; }
    // The premultiplied picture that the background layer shows.
    const QImage& LayerPicture() const { return layerPicture_; }
    WindowSink& Sink() { return *sink_; }

    // Fields.
    std::unique_ptr<TaskbarProgress> Taskbar;
    tavrune::LanguageTexts LanguageTexts;
    std::int32_t LanguageBase = 0;
    SkinPack Pack;
    QImage HitMask;
    std::unique_ptr<TDownloaderThread> Downloader;
    std::unique_ptr<TNewsBrowser> Browser;  // the news panel over Panel1
    bool PageLoaded = false;

  public slots:
    void CloseBtnClick();
    void MinBtnClick();
    void FullCheckBtnClick();
    void StartBtnClick();
    void StartBtn2Click();
    void WebsiteBtnClick();
    void AccountBtnClick();
    void DiscordBtnClick();
    void ShopBtnClick();
    void ForumBtnClick();
    void FbBtnClick();
    void engBtnClick();
    void secondlangBtnClick();
    // The news page (or a later one) has completed: the panel is shown in front of Panel1.
    void BrowserDocumentComplete();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool IsMainForm() const { return layer_ == Layer::Background; }
    void ApplyFormFonts();
    void FormCreateBackground();
    void FormCreateForeground();
    void LoadFormPictures();
    void LanguageButtonClick(const QWidget* button);
    // A left press that hit a drag area: the window follows the pointer.
    void StartMove(const QPointF& globalPosition);
    void StopDownloader();

    const Layer layer_;
    std::array<QWidget*, 22> controls_{};  // creation order; null once destroyed
    std::unique_ptr<WindowSink> sink_;
    QImage layerPicture_;
    QRegion controlRegion_;
    QRegion shapeRegion_;
    bool movingByHand_ = false;
    QPoint moveOffset_;
};

// Process settings the window needs, made before the application object exists (settings
// the user's environment already makes are kept).
void PrepareWindowProcess();

// The two windows; each is set before its creation sequence runs.
extern TMainForm* MainForm;
extern TMainForm* MainFormFG;
// Whether the latest press on MainFormFG found a drag area (a press on MainForm clears it).
extern bool LastHitWasDrag;

}  // namespace tavrune
