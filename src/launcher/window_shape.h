// The launcher window's shape: the background layer's premultiplied picture, the foreground's
// region (its controls less their see-through pixels) and the mask of its drag areas.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace tavrune {

// A 32-bit copy of `picture` with every colour multiplied by its alpha, rounded to the
// nearest integer ((colour * alpha + 127) / 255). A picture without alpha stays opaque.
QImage PremultiplyAlpha(const QImage& picture);

// The pixels of `picture` whose alpha is not 0, offset by `at`.
QRegion NonTransparentRegion(const QImage& picture, QPoint at = {});
// The fully transparent pixels of `picture` (alpha 0), offset by `at`; empty without alpha.
QRegion TransparentRegion(const QImage& picture, QPoint at = {});
// The pixels of `rendered` inside `within` whose colour is exactly #FFFFFF.
QRegion WhitePixels(const QImage& rendered, const QRegion& within);

// The foreground's region: `panel`'s rectangle, then every control of `controls` (in that
// order) that is not hidden and is not `background`, less the fully transparent pixels of
// image buttons' current pictures.
QRegion ForegroundRegion(const std::vector<QWidget*>& controls, const QWidget* panel,
                         const QWidget* background);

// Drag areas: an 8-bit mask of `size`, black, with the bounds of every control that is not
// hidden, has a non-zero Tag and is not an image button filled white.
QImage BuildHitMask(const std::vector<QWidget*>& controls, QSize size);

// Whether the X11 display has a compositing manager (an owner of _NET_WM_CM_Sn), so that
// per-pixel alpha blends with the desktop. True on other platforms.
bool CompositingManagerRunning();

}  // namespace tavrune
