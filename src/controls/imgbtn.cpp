#include "controls/imgbtn.h"

#include <QEnterEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdint>

namespace tavrune {
namespace {

constexpr QRgb kColourBytes = 0x00FFFFFFu;

TImgBtn::MessagePresenter& Presenter() {
    static TImgBtn::MessagePresenter presenter = [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        box.exec();
    };
    return presenter;
}

// Strips are decoded as 8 bits per channel truecolour, keeping alpha when there is any: the
// XOR step works on the three colour bytes of unpremultiplied pixels. Palette, grey and 16-bit
// pictures are converted to it first.
QImage AsTruecolour(const QImage& picture) {
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
}

// Frame k = frame k-1 with its colour bytes XORed with block k of the strip; alpha stays that of
// frame 0.
TImgBtn::FrameList CutStrip(const QImage& picture, int width, int height, std::uint32_t count) {
    const QImage strip = AsTruecolour(picture);
    TImgBtn::FrameList frames;
    frames.reserve(count);
    frames.push_back(strip.copy(0, 0, width, height));
    for (std::uint32_t k = 1; k < count; ++k) {
        QImage frame = frames.back().copy();
        for (int y = 0; y < height; ++y) {
            const auto* block = reinterpret_cast<const QRgb*>(
                strip.constScanLine(static_cast<int>(k) * height + y));
            auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < width; ++x) {
                line[x] ^= block[x] & kColourBytes;
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

TImgBtn::TImgBtn(QWidget* parent) : QWidget(parent), timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(static_cast<int>(interval_));
    connect(timer_.get(), &QTimer::timeout, this, &TImgBtn::OnTimer);
    timer_->start();
}

TImgBtn::~TImgBtn() { timer_->stop(); }

TImgBtn::MessagePresenter TImgBtn::SetMessagePresenter(MessagePresenter presenter) {
    MessagePresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

void TImgBtn::SetOverPict(const QImage& picture) {
    overPict_ = picture;
    preprocess(picture, overFrames_);
}

void TImgBtn::SetDownPict(const QImage& picture) {
    downPict_ = picture;
    preprocess(picture, downFrames_);
}

void TImgBtn::SetUpPict(const QImage& picture) {
    upPict_ = picture;
    preprocess(picture, upFrames_);
}

void TImgBtn::SetDisPict(const QImage& picture) {
    disPict_ = picture;
    preprocess(picture, disFrames_);
}

void TImgBtn::SetPicture(const QImage& picture) {
    // QImage is copied on write, so the button's copy never changes with the caller's.
    picture_ = picture;
    // An empty picture keeps the size: a button without pictures must not shrink to nothing.
    if (autoSize_ && !picture_.isNull()) {
        resize(picture_.size());
    }
    updateGeometry();
    update();
}

void TImgBtn::SetAutoSize(bool value) {
    autoSize_ = value;
    if (autoSize_ && !picture_.isNull()) {
        resize(picture_.size());
    }
}

void TImgBtn::SetEnabled(bool value) {
    applyingEnabled_ = true;
    if (value) {
        SetPicture(upPict_);
        state_ = Up;
    } else {
        SetPicture(disPict_);
        state_ = Disabled;
    }
    update();
    QWidget::setEnabled(value);
    enabled_ = value;
    applyingEnabled_ = false;
}

void TImgBtn::SetFramesCount(std::uint32_t count) {
    frameIndex_ = 0;
    if (count == 0) {
        framesCount_ = 1;
        return;
    }
    framesCount_ = count;
    framesReady_ = false;
}

void TImgBtn::SetInterval(std::uint32_t milliseconds) {
    interval_ = milliseconds;
    // A period of 0 stops the animation, as a zero-interval timer never fires, instead of
    // ticking on every pass of the event loop.
    if (milliseconds == 0) {
        timer_->stop();
        return;
    }
    timer_->start(static_cast<int>(std::min<std::uint32_t>(milliseconds, INT32_MAX)));
}

const QImage& TImgBtn::PictureOf(std::int32_t state) const {
    const FrameList* frames = nullptr;
    const QImage* source = nullptr;
    switch (state) {
        case Disabled:
            frames = &disFrames_;
            source = &disPict_;
            break;
        case Down:
            frames = &downFrames_;
            source = &downPict_;
            break;
        case Over:
            frames = &overFrames_;
            source = &overPict_;
            break;
        default:
            frames = &upFrames_;
            source = &upPict_;
            break;
    }
    // A list cut before a frame-count change may be shorter until the next tick re-cuts it.
    if (frameIndex_ < frames->size()) {
        return (*frames)[frameIndex_];
    }
    return frames->empty() ? *source : frames->front();
}

void TImgBtn::OnTimer() {
    if (!framesReady_) {
        framesReady_ = true;
        preprocess(overPict_, overFrames_);
        preprocess(downPict_, downFrames_);
        preprocess(upPict_, upFrames_);
        preprocess(disPict_, disFrames_);
    }
    if (state_ >= Disabled && state_ <= Up) {
        SetPicture(PictureOf(state_));
    }
    frameIndex_ = (frameIndex_ + 1) % framesCount_;
}

void TImgBtn::preprocess(const QImage& picture, FrameList& frames) {
    frames.clear();
    if (picture.isNull()) {
        return;
    }
    const int w = width();
    const int h = height();
    if (picture.width() == w && picture.height() == h) {
        return;  // a plain picture
    }
    // Every picture here is a decoded PNG: there is no other kind to skip.
    const std::int64_t stripHeight = static_cast<std::int64_t>(framesCount_) * h;
    if (h > 0 && picture.width() == w && picture.height() == stripHeight) {
        frames = CutStrip(picture, w, h, framesCount_);
        return;
    }
    ShowDimensionMismatch(picture);
}

void TImgBtn::ShowDimensionMismatch(const QImage& strip) {
    const QString caption = QStringLiteral("%1x%2; %3x%4")
                                .arg(strip.width())
                                .arg(strip.height())
                                .arg(width())
                                .arg(static_cast<std::int64_t>(framesCount_) * height());
    const QString text = QString::fromUtf8("Wymiarowości się nie zgadzają w \"") + objectName() +
                         QStringLiteral("\".");
    // A copy: the presenter may be replaced while its box is open.
    const MessagePresenter present = Presenter();
    if (present) {
        present(caption, text);
    }
}

void TImgBtn::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (button == Qt::LeftButton && enabled_) {
        SetPicture(PictureOf(Down));
        pressed_ = true;
        state_ = Down;
    }
}

void TImgBtn::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    const bool baseEnabled = !testAttribute(Qt::WA_ForceDisabled);
    if (button == Qt::LeftButton && baseEnabled) {
        SetPicture(PictureOf(Up));
        state_ = Up;
    }
    pressed_ = false;
}

void TImgBtn::OnMouseEnter() {
    if (enabled_ && !pressed_) {
        SetPicture(PictureOf(Over));
        state_ = Over;
    }
}

void TImgBtn::OnMouseLeave() {
    if (enabled_ && !pressed_) {
        SetPicture(PictureOf(Up));
        state_ = Up;
    }
}

void TImgBtn::ReleaseMouse(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& at) {
    if (button == Qt::LeftButton) {
        const bool click = clickArmed_ && isEnabled() && rect().contains(at);
        clickArmed_ = false;
        if (click) {
            // The click comes before the Up look; the handler may delete the button.
            QPointer<TImgBtn> alive(this);
            emit OnClick();
            if (!alive) {
                return;
            }
        }
    }
    MouseUp(button, shift, at.x(), at.y());
}

bool TImgBtn::event(QEvent* event) {
    // A disabled widget gets no mouse handlers, but a release after a press must still clear
    // Pressed, or the button would ignore the pointer once enabled again.
    if (event->type() == QEvent::MouseButtonRelease && !isEnabled()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        ReleaseMouse(mouse->button(), mouse->modifiers(), mouse->position().toPoint());
        return true;
    }
    return QWidget::event(event);
}

void TImgBtn::changeEvent(QEvent* event) {
    // Enabling or disabling through QWidget::setEnabled (as a .ui form does) takes the same path
    // as SetEnabled; a disabled parent does not change the button's own flag.
    if (event->type() == QEvent::EnabledChange && !applyingEnabled_) {
        const bool own = !testAttribute(Qt::WA_ForceDisabled);
        if (own != enabled_) {
            SetEnabled(own);
        }
    }
    QWidget::changeEvent(event);
}

void TImgBtn::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

void TImgBtn::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && enabled_) {
        clickArmed_ = true;
    }
    MouseDown(event->button(), event->modifiers(), at.x(), at.y());
    // A press on a button never reaches the window beneath (which would start a drag).
    event->accept();
}

void TImgBtn::mouseReleaseEvent(QMouseEvent* event) {
    ReleaseMouse(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void TImgBtn::enterEvent(QEnterEvent* event) {
    OnMouseEnter();
    QWidget::enterEvent(event);
}

void TImgBtn::leaveEvent(QEvent* event) {
    OnMouseLeave();
    QWidget::leaveEvent(event);
}

QSize TImgBtn::sizeHint() const {
    return picture_.isNull() ? QWidget::sizeHint() : picture_.size();
}

}  // namespace tavrune
