// Drawing helpers of the skin generator: canvases, blur, grain, metal gradients, glowing text.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>

namespace tavrune::skin {

// A transparent premultiplied canvas.
QImage NewCanvas(int width, int height);

// Gaussian-like blur (three box passes) of every channel of a premultiplied image.
QImage Blurred(const QImage& image, int radius);

// Darkens and lightens pixels at random (fixed sequence) by up to `amplitude`, where `mask`
// covers; gives stone and parchment their grain.
void AddGrain(QImage& image, const QPainterPath& mask, int amplitude, std::uint32_t variant);

// Soft shadow of `shape`, drawn under whatever follows.
void DrawShadow(QPainter& painter, const QPainterPath& shape, QPointF offset, int blur,
                QColor colour, QSize canvas);

// Polished gold along the line from `from` to `to`.
QLinearGradient GoldGradient(QPointF from, QPointF to);
// Dim, aged gold for secondary lines.
QLinearGradient DarkGoldGradient(QPointF from, QPointF to);

// A rectangle with its corners cut at 45 degrees.
QPainterPath ChamferedRect(const QRectF& rect, qreal cut);

// Text filled with `fill`, outlined with `outline` and surrounded by a blurred `glow`
// (glow radius 0: none), centred in `box`. RTL scripts are shaped by Qt.
void DrawFancyText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                   const QBrush& fill, QColor outline, qreal outlineWidth, QColor glow,
                   int glowRadius, QSize canvas);

// The colour key of the launcher's foreground window is exact white; no skin pixel may be it.
void AvoidColourKey(QImage& image);

// Premultiplied canvas -> ARGB32 image for saving.
QImage Finished(const QImage& canvas);

}  // namespace tavrune::skin
