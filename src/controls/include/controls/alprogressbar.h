// Skinned progress bar drawn from PNG pictures: a background, a full-length bar revealed in
// proportion to the progress, a peak marking the moving edge and a decoration on top.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>

namespace tavrune {

class TALProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TProgressDirection Direction READ Direction WRITE SetProgressDirection)
    Q_PROPERTY(QImage Background READ Background WRITE SetBackground)
    Q_PROPERTY(QImage Bar READ Bar WRITE SetBar)
    Q_PROPERTY(QImage Decoration READ Decoration WRITE SetDecoration)
    Q_PROPERTY(int DecorationOffsetX READ DecorationOffsetX WRITE SetDecorX)
    Q_PROPERTY(int DecorationOffsetY READ DecorationOffsetY WRITE SetDecorY)
    Q_PROPERTY(qint64 Min READ Min WRITE SetMin)
    Q_PROPERTY(qint64 Max READ Max WRITE SetMax)
    Q_PROPERTY(QImage Peak READ Peak WRITE SetPeak)
    Q_PROPERTY(int PeakOffsetX READ PeakOffsetX WRITE SetPeakX)
    Q_PROPERTY(int PeakOffsetY READ PeakOffsetY WRITE SetPeakY)
    Q_PROPERTY(qint64 Position READ Position WRITE SetPosition)

  public:
    enum TProgressDirection {
        pdLeftToRight = 0,
        pdRightToLeft = 1,
        pdBottomToTop = 2,
        pdTopToBottom = 3,
    };
    Q_ENUM(TProgressDirection)

    explicit TALProgressBar(QWidget* parent = nullptr);
    ~TALProgressBar() override;

    const QImage& Bar() const { return bar_; }
    const QImage& Background() const { return background_; }
    const QImage& Peak() const { return peak_; }
    const QImage& Decoration() const { return decoration_; }
    std::int32_t PeakOffsetX() const { return peakOffsetX_; }
    std::int32_t PeakOffsetY() const { return peakOffsetY_; }
    std::int32_t DecorationOffsetX() const { return decorationOffsetX_; }
    std::int32_t DecorationOffsetY() const { return decorationOffsetY_; }
    std::int64_t Position() const { return position_; }
    std::int64_t Min() const { return min_; }
    std::int64_t Max() const { return max_; }
    TProgressDirection Direction() const { return direction_; }

    // Every setter stores its value and repaints at once, without comparing with the old value.
    void SetBackground(const QImage& picture);  // also resizes the control to the picture
    void SetBar(const QImage& picture);
    void SetPeak(const QImage& picture);
    void SetDecoration(const QImage& picture);
    void SetPeakX(std::int32_t value);
    void SetPeakY(std::int32_t value);
    void SetDecorX(std::int32_t value);
    void SetDecorY(std::int32_t value);
    void SetMin(std::int64_t value);
    void SetMax(std::int64_t value);
    void SetPosition(std::int64_t value);
    void SetProgressDirection(TProgressDirection value);

    // Composes the frame into the off-screen bitmap (24-bit RGB, the control's size) and returns
    // it; paintEvent copies it onto the control.
    const QImage& Paint();
    // The frame composed by the last Paint.
    const QImage& LastFrame() const { return frame_; }

    // Where the bar is revealed and where the peak goes for the current state; empty rectangles
    // when nothing is drawn. Exposed so that the geometry can be checked on its own.
    QRect RevealedRect() const;
    QRect PeakRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Reveal length e along the bar's direction, or -1 when no bar is drawn.
    std::int64_t RevealLength() const;
    void Repaint();

    QImage bar_;
    QImage background_;
    QImage peak_;
    QImage decoration_;
    QImage frame_;
    std::int32_t peakOffsetX_ = 0;
    std::int32_t peakOffsetY_ = 0;
    std::int32_t decorationOffsetX_ = 0;
    std::int32_t decorationOffsetY_ = 0;
    std::int64_t position_ = 0;
    std::int64_t min_ = 0;
    std::int64_t max_ = 100;
    TProgressDirection direction_ = pdLeftToRight;
};

}  // namespace tavrune
