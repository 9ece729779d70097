// Button drawn only from pictures: one each for the Over, Down, Up and Disabled looks. Each
// picture may be a vertical strip of XOR-encoded animation frames that a timer steps through.
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrune {

class TImgBtn : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(uint FramesCount READ FramesCount WRITE SetFramesCount)
    Q_PROPERTY(uint Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(QImage OverPict READ OverPict WRITE SetOverPict)
    Q_PROPERTY(QImage DownPict READ DownPict WRITE SetDownPict)
    Q_PROPERTY(QImage UpPict READ UpPict WRITE SetUpPict)
    Q_PROPERTY(QImage DisPict READ DisPict WRITE SetDisPict)
    Q_PROPERTY(QImage Picture READ Picture WRITE SetPicture)

  public:
    // Values of State.
    enum ButtonState : std::int32_t { Disabled = 0, Down = 1, Over = 2, Up = 3 };
    Q_ENUM(ButtonState)

    using FrameList = std::vector<QImage>;

    // Shows a message box (caption, text); replaceable so that tests can observe it.
    using MessagePresenter = std::function<void(const QString& caption, const QString& text)>;

    explicit TImgBtn(QWidget* parent = nullptr);
    ~TImgBtn() override;

    // Source pictures. The setters copy the picture and cut it into its frame list.
    const QImage& OverPict() const { return overPict_; }
    const QImage& DownPict() const { return downPict_; }
    const QImage& UpPict() const { return upPict_; }
    const QImage& DisPict() const { return disPict_; }
    void SetOverPict(const QImage& picture);
    void SetDownPict(const QImage& picture);
    void SetUpPict(const QImage& picture);
    void SetDisPict(const QImage& picture);

    // Replace a source picture without cutting it: its frames are cut at the first tick after
    // construction or after a non-zero SetFramesCount, and not otherwise.
    void AssignOverPict(const QImage& picture) { overPict_ = picture; }
    void AssignDownPict(const QImage& picture) { downPict_ = picture; }
    void AssignUpPict(const QImage& picture) { upPict_ = picture; }
    void AssignDisPict(const QImage& picture) { disPict_ = picture; }

    // The picture the button displays now, and showing one directly (a copy is kept).
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);

    std::uint32_t FramesCount() const { return framesCount_; }
    void SetFramesCount(std::uint32_t count);

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t milliseconds);

    std::int32_t State() const { return state_; }
    bool Pressed() const { return pressed_; }
    bool FramesReady() const { return framesReady_; }
    std::uint32_t FrameIndex() const { return frameIndex_; }
    const FrameList& OverFrames() const { return overFrames_; }
    const FrameList& DownFrames() const { return downFrames_; }
    const FrameList& UpFrames() const { return upFrames_; }
    const FrameList& DisFrames() const { return disFrames_; }
    const QTimer& Timer() const { return *timer_; }

    // Process-wide; returns the previous presenter. The default shows a modal box without owner,
    // with an OK button and no icon.
    static MessagePresenter SetMessagePresenter(MessagePresenter presenter);

    QSize sizeHint() const override;

  public slots:
    // The timer's tick: cuts the frames when needed, shows the current state's picture and
    // steps to the next frame.
    void OnTimer();

  signals:
    // A left-button press and release, both on the button.
    void OnClick();

  protected:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnMouseEnter();
    void OnMouseLeave();
    void preprocess(const QImage& picture, FrameList& frames);

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // The picture of a state: its frame FrameIndex when the state has frames, else its source.
    const QImage& PictureOf(std::int32_t state) const;
    void ReleaseMouse(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& at);
    void ShowDimensionMismatch(const QImage& strip);

    QImage overPict_;
    QImage downPict_;
    QImage upPict_;
    QImage disPict_;
    bool pressed_ = false;
    bool enabled_ = true;
    bool framesReady_ = false;
    std::unique_ptr<QTimer> timer_;
    std::uint32_t framesCount_ = 1;
    std::uint32_t frameIndex_ = 0;
    std::uint32_t interval_ = 1000;
    FrameList overFrames_;
    FrameList downFrames_;
    FrameList upFrames_;
    FrameList disFrames_;
    std::int32_t state_ = Up;

    QImage picture_;
    bool autoSize_ = false;
    bool clickArmed_ = false;
    bool applyingEnabled_ = false;
};

}  // namespace tavrune
