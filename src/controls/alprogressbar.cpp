#include "controls/alprogressbar.h"

#include <QPainter>

namespace tavrune {
namespace {

// Drops the alpha channel (or transparent colour) and keeps the colour values as they are, so
// the picture is opaque from then on. Working on unpremultiplied pixels keeps the colours of
// fully transparent pixels, which compositing against black would lose.
QImage WithoutTransparency(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    QImage opaque = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            line[x] |= 0xFF000000u;
        }
    }
    return opaque.convertToFormat(QImage::Format_RGB32);
}

// Left, top, right and bottom, right and bottom exclusive.
QRect FromEdges(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                 QSize(static_cast<int>(right - left), static_cast<int>(bottom - top)));
}

// Wide enough for (Position - Min) * extent with any 64-bit values.
__extension__ typedef __int128 WideInt;

bool IsHorizontal(TALProgressBar::TProgressDirection direction) {
    return direction == TALProgressBar::pdLeftToRight || direction == TALProgressBar::pdRightToLeft;
}

}  // namespace

TALProgressBar::TALProgressBar(QWidget* parent) : QWidget(parent) {
    // Each frame covers the whole control.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 20);
}

TALProgressBar::~TALProgressBar() = default;

void TALProgressBar::SetBackground(const QImage& picture) {
    background_ = WithoutTransparency(picture);
    resize(background_.width(), background_.height());
    Repaint();
}

void TALProgressBar::SetBar(const QImage& picture) {
    bar_ = WithoutTransparency(picture);
    Repaint();
}

void TALProgressBar::SetPeak(const QImage& picture) {
    peak_ = picture.copy();
    Repaint();
}

void TALProgressBar::SetDecoration(const QImage& picture) {
    decoration_ = picture.copy();
    Repaint();
}

void TALProgressBar::SetPeakX(std::int32_t value) {
    peakOffsetX_ = value;
    Repaint();
}

void TALProgressBar::SetPeakY(std::int32_t value) {
    peakOffsetY_ = value;
    Repaint();
}

void TALProgressBar::SetDecorX(std::int32_t value) {
    decorationOffsetX_ = value;
    Repaint();
}

void TALProgressBar::SetDecorY(std::int32_t value) {
    decorationOffsetY_ = value;
    Repaint();
}

void TALProgressBar::SetMin(std::int64_t value) {
    min_ = value;
    Repaint();
}

void TALProgressBar::SetMax(std::int64_t value) {
    max_ = value;
    Repaint();
}

void TALProgressBar::SetPosition(std::int64_t value) {
    position_ = value;
    Repaint();
}

void TALProgressBar::SetProgressDirection(TProgressDirection value) {
    direction_ = value;
    Repaint();
}

void TALProgressBar::Repaint() {
    // Synchronous, like a direct call of the paint step; a hidden control has nothing to paint.
    repaint();
}

std::int64_t TALProgressBar::RevealLength() const {
    if (!(position_ > min_ && max_ > min_)) {
        return -1;
    }
    const std::int64_t extent = IsHorizontal(direction_) ? width() : height();
    // 128-bit intermediates: (Position - Min) * extent overflows 64 bits for large values, and
    // Position - Min alone can overflow when Min is very negative.
    const WideInt span = static_cast<WideInt>(max_) - min_;
    const WideInt done = static_cast<WideInt>(position_) - min_;
    const WideInt e = done * extent / span;
    return e > extent ? extent : static_cast<std::int64_t>(e);
}

QRect TALProgressBar::RevealedRect() const {
    const std::int64_t e = RevealLength();
    if (e < 0) {
        return {};
    }
    const std::int64_t w = width();
    const std::int64_t h = height();
    switch (direction_) {
        case pdLeftToRight:
            return FromEdges(0, 0, e, h);
        case pdRightToLeft:
            return FromEdges(w - e, 0, w, h);
        case pdTopToBottom:
            return FromEdges(0, 0, w, e);
        case pdBottomToTop:
            return FromEdges(0, h - e, w, h);
    }
    return {};
}

QRect TALProgressBar::PeakRect() const {
    const std::int64_t e = RevealLength();
    if (e < 0 || peak_.isNull() || !(position_ > min_ && position_ < max_)) {
        return {};
    }
    const std::int64_t w = width();
    const std::int64_t h = height();
    const std::int64_t pw = peak_.width();
    const std::int64_t ph = peak_.height();
    // Each halving truncates toward zero on its own, as C++ integer division does.
    switch (direction_) {
        case pdLeftToRight:
        case pdRightToLeft: {
            const std::int64_t c = direction_ == pdLeftToRight ? e : w - e;
            return FromEdges(c - (pw / 2) + peakOffsetX_, ((h - ph) / 2) + peakOffsetY_,
                             c + (pw / 2) + peakOffsetX_, ((h + ph) / 2) + peakOffsetY_);
        }
        case pdTopToBottom:
        case pdBottomToTop: {
            const std::int64_t c = direction_ == pdTopToBottom ? e : h - e;
            return FromEdges(((w - pw) / 2) + peakOffsetX_, c - (ph / 2) + peakOffsetY_,
                             ((w + pw) / 2) + peakOffsetX_, c + (ph / 2) + peakOffsetY_);
        }
    }
    return {};
}

const QImage& TALProgressBar::Paint() {
    if (frame_.size() != size()) {
        frame_ = QImage(size(), QImage::Format_RGB888);
    }
    // Where neither the background nor the bar reaches, the frame is black rather than
    // whatever an earlier frame left there.
    frame_.fill(Qt::black);
    if (frame_.isNull()) {
        return frame_;
    }

    QPainter painter(&frame_);
    if (!background_.isNull()) {
        painter.drawImage(QPoint(0, 0), background_);
    }

    // Where a smaller bar picture does not cover the revealed part, the background shows.
    const QRect revealed = RevealedRect() & bar_.rect() & frame_.rect();
    if (!revealed.isEmpty()) {
        // Pixel for pixel, no blending: the bar lies over the control and is only revealed.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(revealed.topLeft(), bar_, revealed);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    const QRect peak = PeakRect();
    if (!peak.isEmpty()) {
        painter.drawImage(peak, peak_);
    }

    if (!decoration_.isNull()) {
        painter.drawImage(QPoint(decorationOffsetX_, decorationOffsetY_), decoration_);
    }
    painter.end();
    return frame_;
}

void TALProgressBar::paintEvent(QPaintEvent*) {
    const QImage& frame = Paint();
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), frame);
}

}  // namespace tavrune
