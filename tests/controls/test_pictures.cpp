/*
 * Builds test pictures pixel by pixel in 32-bit formats and reads pixels back in one common
 * format. Noise depends only on its variant, so a test can rebuild the same picture to compare
 * against, and EncodeStrip stacks frames vertically as an animation strip.
 */
#include "test_pictures.h"

namespace tavrune::testing_pictures {

QImage Solid(int width, int height, QColor colour) {
    // Only a fully opaque colour gets RGB32, which has no alpha channel; any other alpha gives
    // ARGB32.
    QImage picture(width, height,
                   colour.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    picture.fill(colour.rgba());
    return picture;
}

QImage Noise(int width, int height, unsigned variant, bool withAlpha) {
    QImage picture(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The sequence is seeded only by the variant, so equal variants and sizes give identical
    // pictures.
    unsigned state = variant * 2654435761u + 1u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const QRgb value = state ^ (state >> 13);
            // Without alpha, the top byte is forced to opaque while the colour bytes stay random.
            line[x] = withAlpha ? value : (value | 0xFF000000u);
        }
    }
    return picture;
}

QImage EncodeStrip(const std::vector<QImage>& frames) {
    // Needs at least one frame, and every frame is read with the first frame's size.
    const int w = frames.front().width();
    const int h = frames.front().height();
    QImage strip(w, h * static_cast<int>(frames.size()), QImage::Format_ARGB32);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const QImage frame = frames[k].convertToFormat(QImage::Format_ARGB32);
        const QImage previous =
            k == 0 ? QImage() : frames[k - 1].convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(strip.scanLine(static_cast<int>(k) * h + y));
            for (int x = 0; x < w; ++x) {
                if (k == 0) {
                    out[x] = now[x];
                } else {
                    const auto* before = reinterpret_cast<const QRgb*>(previous.constScanLine(y));
                    // Alpha varies per pixel so that a decoder which reads alpha from a delta
                    // block gets wrong results; for example, x=1 and y=1 give 48.
                    const QRgb junkAlpha = static_cast<QRgb>((x * 37 + y * 11) & 0xFF) << 24;
                    // XOR-ing this block with the already decoded frame k-1 gives back frame k's
                    // colour bytes.
                    out[x] = ((now[x] ^ before[x]) & 0x00FFFFFFu) | junkAlpha;
                }
            }
        }
    }
    return strip;
}

QRgb Argb(const QImage& picture, int x, int y) {
    // Converting first makes RGB32 and ARGB32 pictures report the same value for the same pixel.
    return picture.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

}  // namespace tavrune::testing_pictures
