// Pictures built pixel by pixel for the controls' tests and gallery.
#pragma once

#include <QColor>
#include <QImage>
#include <vector>

namespace tavrune::testing_pictures {

// A W x H picture of one colour; with alpha when the colour is not opaque.
QImage Solid(int width, int height, QColor colour);

// A picture whose every pixel differs, derived from a variant: colour bytes and alpha vary.
QImage Noise(int width, int height, unsigned variant, bool withAlpha);

// Encodes frames (all W x H) as an animation strip: block 0 is frame 0, block k the XOR of the
// colour bytes of frames k and k-1 (its alpha is garbage on purpose: it must be ignored).
QImage EncodeStrip(const std::vector<QImage>& frames);

// Colour bytes of a pixel and its alpha, for comparisons independent of the image format.
QRgb Argb(const QImage& picture, int x, int y);

}  // namespace tavrune::testing_pictures
