#include "main_form.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <array>

#include "font_registration.h"
#include "tavrune/platform/client_start.h"
#include "tavrune/platform/desktop_icon.h"
#include "tavrune/platform/web_links.h"
#include "tavrune/string_table.h"
#include "tavrune/text_convert.h"
#include "window_shape.h"
#include "window_sink.h"

namespace tavrune {

TMainForm* MainForm = nullptr;
TMainForm* MainFormFG = nullptr;
bool LastHitWasDrag = false;

namespace {

QImage PictureFrom(const QWidget* control, const char* property) {
    const QString path = control->property(property).toString();
    if (path.isEmpty()) return {};
    QImage picture(path);
    if (picture.isNull())
        qWarning("Picture %s of %s cannot be read", qPrintable(path),
                 qPrintable(control->objectName()));
    return picture;
}

QString ToQt(const std::string& text) { return QString::fromStdString(text); }
QString ToQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void PrepareWindowProcess() {
    // The two layers keep each other's screen position, which Wayland does not let a program
    // set: under a Wayland desktop the window runs through its X server.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The form is drawn at 96 pixels per inch and never scaled to the screen's resolution.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    }
    // The news view is drawn in software: with an OpenGL view inside it, the window would
    // compose itself through OpenGL at every repaint of a progress label, which without a
    // graphics card slows an update run more than tenfold. The news page is a still page.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
}

TMainForm::TMainForm(Layer layer, TMainForm* owner)
    : QWidget(owner,
              (layer == Layer::Background ? Qt::Window : Qt::Tool) | Qt::FramelessWindowHint),
      layer_(layer) {
    setupUi(this);
    controls_ = {background,    file_progress, CloseBtn,       total_progress, MinBtn,
                 ForumBtn,      FbBtn,         downloadStatus, StartBtn,       FullCheckBtn,
                 lblStatus,     engBtn,        secondlangBtn,  speedStatus,    fileProgress,
                 totalProgress, WebsiteBtn,    AccountBtn,     DiscordBtn,     StartBtn2,
                 ShopBtn,       Panel1};
    ApplyFormFonts();
    InitLauncherResourceFiles();
    LoadFormPictures();
    if (layer_ == Layer::Background) {
        // Per-pixel alpha needs a translucent surface from the window's creation on.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    connect(CloseBtn, &TImgBtn::OnClick, this, &TMainForm::CloseBtnClick);
    connect(MinBtn, &TImgBtn::OnClick, this, &TMainForm::MinBtnClick);
    connect(ForumBtn, &TImgBtn::OnClick, this, &TMainForm::ForumBtnClick);
    connect(FbBtn, &TImgBtn::OnClick, this, &TMainForm::FbBtnClick);
    connect(StartBtn, &TImgBtn::OnClick, this, &TMainForm::StartBtnClick);
    connect(FullCheckBtn, &TImgBtn::OnClick, this, &TMainForm::FullCheckBtnClick);
    connect(engBtn, &TImgBtn::OnClick, this, &TMainForm::engBtnClick);
    connect(secondlangBtn, &TImgBtn::OnClick, this, &TMainForm::secondlangBtnClick);
    connect(WebsiteBtn, &TImgBtn::OnClick, this, &TMainForm::WebsiteBtnClick);
    connect(AccountBtn, &TImgBtn::OnClick, this, &TMainForm::AccountBtnClick);
    connect(DiscordBtn, &TImgBtn::OnClick, this, &TMainForm::DiscordBtnClick);
    connect(StartBtn2, &TImgBtn::OnClick, this, &TMainForm::StartBtn2Click);
    connect(ShopBtn, &TImgBtn::OnClick, this, &TMainForm::ShopBtnClick);
    sink_ = std::make_unique<WindowSink>(*this);
}

TMainForm::~TMainForm() {
    // Browser, then the update engine, then the rest of the fields (in declaration order).
    Browser.reset();
    StopDownloader();
    if (this == MainForm) MainForm = nullptr;
    if (this == MainFormFG) MainFormFG = nullptr;
}

void TMainForm::ApplyFormFonts() {
    std::vector<QWidget*> widgets = Controls();
    widgets.insert(widgets.begin(), this);
    for (QWidget* widget : widgets) {
        const QVariant height = widget->property("FontHeight");
        if (height.isValid()) {
            QFont font = widget->font();
            font.setPixelSize(-height.toInt());  // a negative height is a pixel height
            widget->setFont(font);
        }
        const QVariant colour = widget->property("FontColor");
        if (colour.isValid()) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, QColor(colour.toString()));
            widget->setPalette(palette);
        }
    }
}

void TMainForm::LoadFormPictures() {
    for (QWidget* control : Controls()) {
        if (auto* button = qobject_cast<TImgBtn*>(control)) {
            if (const QImage p = PictureFrom(button, "UpPictFile"); !p.isNull())
                button->SetUpPict(p);
            if (const QImage p = PictureFrom(button, "DownPictFile"); !p.isNull())
                button->SetDownPict(p);
            if (const QImage p = PictureFrom(button, "OverPictFile"); !p.isNull())
                button->SetOverPict(p);
            if (const QImage p = PictureFrom(button, "DisPictFile"); !p.isNull())
                button->SetDisPict(p);
            if (const QImage p = PictureFrom(button, "PictureFile"); !p.isNull())
                button->SetPicture(p);
        } else if (auto* bar = qobject_cast<TALProgressBar*>(control)) {
            if (const QImage p = PictureFrom(bar, "BackgroundFile"); !p.isNull())
                bar->SetBackground(p);
            if (const QImage p = PictureFrom(bar, "BarFile"); !p.isNull()) bar->SetBar(p);
            if (const QImage p = PictureFrom(bar, "PeakFile"); !p.isNull()) bar->SetPeak(p);
        }
    }
}

std::vector<QWidget*> TMainForm::Controls() const {
    std::vector<QWidget*> controls;
    for (QWidget* control : controls_) {
        if (control) controls.push_back(control);
    }
    return controls;
}

void TMainForm::DestroyControls() {
    for (auto control = controls_.rbegin(); control != controls_.rend(); ++control) {
        delete *control;
        *control = nullptr;
    }
    static_cast<Ui::TMainForm&>(*this) = Ui::TMainForm{};
}

void TMainForm::FormCreate() {
    if (IsMainForm()) {
        FormCreateBackground();
    } else {
        FormCreateForeground();
    }
}

void TMainForm::FormCreateBackground() {
    if (!LoadLauncherSettings()) {
        QCoreApplication::exit(1);
        std::_Exit(1);
    }
    const WindowSettings settings = LauncherSettings();
    if (!settings.NoShortcut) {
        const QString executable = QString::fromStdString(LauncherExecutable().string());
        const QString folder =
            QString::fromStdString(LauncherExecutable().parent_path().string()) + '/';
        CreateDesktopIcon(executable, ToQt(settings.ShortcutName), folder,
                          QStringLiteral("Play Tavrune Varo"));
    }
    Pack.LoadFromResource();
    QImage picture;
    Pack.GetImage(-1, picture);
    ShowBackgroundLayer(picture);
    DestroyControls();
}

void TMainForm::ShowBackgroundLayer(const QImage& picture) {
    resize(picture.size());
    layerPicture_ = PremultiplyAlpha(picture);
    if (!CompositingManagerRunning()) {
        // The desktop cannot blend: at least the outline follows the skin.
        setMask(NonTransparentRegion(picture));
    }
    update();
}

void TMainForm::FormCreateForeground() {
    Pack.LoadFromResource();
    RegisterEmbeddedFonts(BuiltInStringTable(), &ReportFontFailureAndExit);
    ApplyLanguage({});
    QImage picture;
    Pack.GetImage(-1, picture);
    background->setPixmap(QPixmap::fromImage(picture));
    background->resize(picture.size());
    BuildForegroundRegion();
    // The desktop entry's progress; null without a session bus (no taskbar progress then).
    Taskbar = TaskbarProgress::Create();
    if (Taskbar) Taskbar->SetStateNoProgress();
    StartBtn->SetEnabled(false);
    StartBtn2->SetEnabled(false);
    FullCheckBtn->SetEnabled(false);
    BuildHitMask();
    CreateNewsBrowser();
    StartDownloader(false);
}

void TMainForm::BuildForegroundRegion() {
    controlRegion_ = ForegroundRegion(Controls(), Panel1, background);
    // White is the colour key: pixels that come out exactly #FFFFFF are see-through.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    const QImage rendered = grab(rect()).toImage();
    shapeRegion_ = controlRegion_ - WhitePixels(rendered, controlRegion_);
    setMask(shapeRegion_);
}

void TMainForm::BuildHitMask() { HitMask = tavrune::BuildHitMask(Controls(), size()); }

namespace {

// Qt WebEngine ends the whole process when it starts as root with its sandbox on. The launcher
// never switches the sandbox off itself: run as root, it goes without the news panel.
bool WebViewCanStart() {
    if (::geteuid() != 0) return true;
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox");
}

}  // namespace

void TMainForm::CreateNewsBrowser() {
    PageLoaded = false;
    if (!WebViewCanStart()) {
        qWarning(
            "The news panel is left out: its web engine does not run as root with its "
            "sandbox on.");
        return;
    }
    // The panel handles the page's own requests itself: before the first complete load
    // everything goes ahead, after it every navigation goes to the user's browser and a
    // new-window request shows the "NewWindow2" box.
    auto browser = std::make_unique<TNewsBrowser>(this, Panel1->geometry());
    connect(browser.get(), &TNewsBrowser::PageCompleted, this, &TMainForm::BrowserDocumentComplete);
    Browser = std::move(browser);  // an earlier panel goes
    Browser->hide();
    Browser->Navigate(QUrl(ToQt(LauncherSettings().NewsUrl)));
}

void TMainForm::BrowserDocumentComplete() {
    PageLoaded = true;
    Browser->show();
    Panel1->lower();
    Browser->raise();
    update();
}

void TMainForm::StartDownloader(bool fullCheck) {
    const WindowSettings settings = LauncherSettings();
    DownloadSettings download;
    download.BaseUrl = settings.BaseUrl;
    download.ClientExe = settings.ClientExe;
    download.FullCheck = fullCheck;
    download.Sink = sink_.get();
    download.LauncherDir = LauncherExecutable().parent_path();
    auto engine = std::make_unique<TDownloaderThread>(true, download, LauncherLastTimestamp());
    StopDownloader();
    Downloader = std::move(engine);
    Downloader->Start();
}

void TMainForm::StopDownloader() {
    if (!Downloader) return;
    Downloader->Terminate();
    // A run that still hands something over waits for this thread: serve it until it ends.
    while (!Downloader->Finished()) {
        sink_->RunWaitingHandOvers();
        QThread::msleep(2);
    }
    Downloader.reset();
}

void TMainForm::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// Language texts.

void TMainForm::ApplyLanguage(const std::string& argument) {
    LanguageTexts = LanguageBlock(BuiltInStringTable(), LanguageBase);
    const QString face = ToQt(FontFaceName(LanguageTexts.at(0)));
    const int tag = lblStatus->property("Tag").toInt();
    if (tag != 0) {
        if (tag < 0) {
            lblStatus->setText(ToQt(ComposeEntry(LanguageTexts.at(-tag), argument)));
        } else {
            lblStatus->setText(ToQt(LanguageTexts.at(tag)));
        }
        for (QLabel* label :
             {lblStatus, downloadStatus, speedStatus, totalProgress, fileProgress}) {
            QFont font = label->font();
            font.setFamilies({face});
            label->setFont(font);
        }
    }
    fileProgress->setText(ToQt(LanguageTexts.at(11)));
    totalProgress->setText(ToQt(LanguageTexts.at(12)));

    enum Pictures { Disabled, UpDown, Over };
    struct ButtonPicture {
        TImgBtn* button;
        Pictures pictures;
    };
    const ButtonPicture table[] = {
        {FullCheckBtn, Disabled}, {FullCheckBtn, UpDown}, {FullCheckBtn, Over},
        {StartBtn2, Disabled},    {StartBtn, Disabled},   {StartBtn2, UpDown},
        {StartBtn, UpDown},       {StartBtn2, Over},      {StartBtn, Over}};
    for (int i = 0; i < 9; ++i) {
        QImage picture;
        Pack.GetImage(LanguageBase + 50 + i, picture);
        TImgBtn& button = *table[i].button;
        switch (table[i].pictures) {
            case Disabled:
                button.SetDisPict(picture);
                if (!button.Enabled()) button.SetPicture(picture);
                break;
            case UpDown:
                button.SetUpPict(picture);
                button.SetDownPict(picture);
                if (button.Enabled()) button.SetPicture(picture);
                break;
            case Over:
                button.SetOverPict(picture);
                break;
        }
    }
}

void TMainForm::LanguageButtonClick(const QWidget* button) {
    const int base = button->property("Tag").toInt();
    if (base == LanguageBase) return;
    try {
        std::string argument;
        const int tag = lblStatus->property("Tag").toInt();
        if (tag < 0) {
            argument = RecoverArgument(lblStatus->text().toStdString(), LanguageTexts.at(-tag));
        }
        LanguageBase = base;
        ApplyLanguage(argument);
    } catch (const std::exception& error) {
        // The framework's exception box: the switch stops where it failed.
        WindowSink::ShowErrorBox(QString::fromStdString(error.what()));
    }
}

void TMainForm::engBtnClick() { LanguageButtonClick(engBtn); }
void TMainForm::secondlangBtnClick() { LanguageButtonClick(secondlangBtn); }

// Commands.

void TMainForm::CloseBtnClick() { std::_Exit(0); }

void TMainForm::MinBtnClick() {
    if (MainForm) MainForm->showMinimized();
}

void TMainForm::FullCheckBtnClick() {
    StartBtn->SetEnabled(false);
    StartBtn2->SetEnabled(false);
    FullCheckBtn->SetEnabled(false);
    StartDownloader(true);
}

// The client is started from the launcher's folder; whether it started is not reported, and
// the launcher ends either way.
void TMainForm::StartBtnClick() {
    StartClient(LauncherExecutable().parent_path(), LauncherSettings().ClientExe);
    if (MainForm) MainForm->close();
}

void TMainForm::StartBtn2Click() {
    StartClient(LauncherExecutable().parent_path(), u"varo_system_en\\tr.exe");
    if (MainForm) MainForm->close();
}

void TMainForm::WebsiteBtnClick() { OpenWebAddress(WebLinkAddress(WebLink::Website)); }
void TMainForm::AccountBtnClick() { OpenWebAddress(WebLinkAddress(WebLink::Account)); }
void TMainForm::DiscordBtnClick() { OpenWebAddress(WebLinkAddress(WebLink::Discord)); }
void TMainForm::ShopBtnClick() { OpenWebAddress(WebLinkAddress(WebLink::Shop)); }
// The hidden buttons have no page: nothing opens.
void TMainForm::ForumBtnClick() { OpenWebAddress(WebLinkAddress(WebLink::Forum)); }
void TMainForm::FbBtnClick() { OpenWebAddress(WebLinkAddress(WebLink::Facebook)); }

// Shaping and dragging.

void TMainForm::paintEvent(QPaintEvent* event) {
    if (!IsMainForm()) return QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), layerPicture_);
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (IsMainForm()) {
        // The whole visible background layer is a caption.
        LastHitWasDrag = false;
        StartMove(event->globalPosition());
        return;
    }
    const QPoint at = event->position().toPoint();
    LastHitWasDrag = HitMask.valid(at) && HitMask.constScanLine(at.y())[at.x()] != 0;
    if (LastHitWasDrag) StartMove(event->globalPosition());
}

void TMainForm::StartMove(const QPointF& globalPosition) {
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // No window manager that moves windows for us: follow the pointer ourselves.
    movingByHand_ = true;
    moveOffset_ = globalPosition.toPoint() - pos();
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
    if (movingByHand_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - moveOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) movingByHand_ = false;
    QWidget::mouseReleaseEvent(event);
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!isEnabled()) return;
    // A move of the foreground that the user did not start by dragging it is not passed on.
    if (!IsMainForm() && !LastHitWasDrag) return;
    TMainForm* target = IsMainForm() && MainFormFG ? MainFormFG : MainForm;
    if (!target) return;
    target->move(pos());
    // The foreground stays above the background layer, with or without a window manager.
    if (target == MainFormFG) MainFormFG->raise();
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The foreground minimises and comes back with MainForm, also where no window manager
    // does that for transient windows.
    if (event->type() != QEvent::WindowStateChange || !IsMainForm() || !MainFormFG) return;
    if (isMinimized()) {
        MainFormFG->hide();
    } else if (MainFormFG->isHidden()) {
        MainFormFG->show();
        MainFormFG->raise();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (IsMainForm()) QCoreApplication::quit();
}

}  // namespace tavrune
