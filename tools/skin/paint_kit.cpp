/*
 * Provides the raster helpers the skin renderers build on: blank premultiplied canvases, blur,
 * seeded grain, drop shadows, gold gradients, chamfered outlines and outlined, glowing text.
 * DrawShadow and the glow in DrawFancyText work the same way. They draw into a separate canvas the
 * size of the target, blur it with Blurred and composite it at the painter's origin, so callers
 * pass the full canvas size. AddGrain and AvoidColourKey change pixels through scan lines rather
 * than through a painter. Finished is the last step before saving.
 */
#include "paint_kit.h"

#include <algorithm>
#include <random>
#include <vector>

namespace tavrune::skin {

// Premultiplied ARGB lets Blurred and AddGrain work on the stored channels directly; the fill is
// needed because a new QImage's pixels are undefined.
QImage NewCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

namespace {

// One horizontal then one vertical box pass over all four channels.
void BoxPass(std::vector<int>& channels, int width, int height, int radius) {
    // Each row or column is copied into `line` first, so the running sum reads original values
    // while results are written back in place.
    std::vector<int> line;
    const int window = 2 * radius + 1;
    auto pass = [&](int count, int length, auto index) {
        line.resize(static_cast<std::size_t>(length));
        for (int c = 0; c < 4; ++c) {
            for (int n = 0; n < count; ++n) {
                for (int i = 0; i < length; ++i) line[i] = channels[index(n, i) * 4 + c];
                int sum = 0;
                // Seeds the window for position 0 by repeating the edge sample: radius 2 at i=0
                // sums line[0] three times plus line[1] and line[2].
                for (int i = -radius; i <= radius; ++i) sum += line[std::clamp(i, 0, length - 1)];
                for (int i = 0; i < length; ++i) {
                    // Integer division truncates, so each pass can lower a value by less than one.
                    channels[index(n, i) * 4 + c] = sum / window;
                    // Slides the window one step: adds the sample entering at i+radius+1 and drops
                    // the one leaving at i-radius, both clamped to the line ends.
                    sum +=
                        line[std::min(i + radius + 1, length - 1)] - line[std::max(i - radius, 0)];
                }
            }
        }
    };
    // Horizontal pass over each row, then vertical pass over each column, both in place; `index`
    // maps line n, position i to a pixel number, and channel c sits at pixel*4 + c.
    pass(height, width, [&](int row, int i) { return row * width + i; });
    pass(width, height, [&](int column, int i) { return i * width + column; });
}

}  // namespace

QImage Blurred(const QImage& source, int radius) {
    // The copy is premultiplied even when radius is 0; averaging premultiplied values keeps
    // transparent pixels from bleeding their colour into neighbours.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0) return image;
    const int width = image.width(), height = image.height();
    // Unpacks into ints, four per pixel (r, g, b, a) in row-major order, so window sums don't
    // overflow 8 bits.
    std::vector<int> channels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            channels[at] = qRed(row[x]);
            channels[at + 1] = qGreen(row[x]);
            channels[at + 2] = qBlue(row[x]);
            channels[at + 3] = qAlpha(row[x]);
        }
    }
    // Each pass uses half the requested radius, at least 1: radius 14 gives a 15-sample window
    // three times, radius 1 a 3-sample window.
    for (int i = 0; i < 3; ++i) BoxPass(channels, width, height, std::max(1, radius / 2));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            row[x] = qRgba(channels[at], channels[at + 1], channels[at + 2], channels[at + 3]);
        }
    }
    return image;
}

// Seeded with `variant`, so the same call gives the same grain every run.
void AddGrain(QImage& image, const QPainterPath& mask, int amplitude, std::uint32_t variant) {
    std::mt19937 random(variant);
    // Rasterises the mask into alpha coverage so antialiased mask edges get proportionally weaker
    // grain.
    QImage coverage = NewCanvas(image.width(), image.height());
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(mask, Qt::black);
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* cover = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Noise is drawn for every pixel before any skip, so each pixel's value depends only
            // on its position and the seed; amplitude 9 gives -9..9, amplitude 0 gives 0.
            const int noise = static_cast<int>(random() % (2 * amplitude + 1)) - amplitude;
            const int a = qAlpha(row[x]);
            if (qAlpha(cover[x]) == 0 || a == 0) continue;
            // Scales noise by coverage, then by pixel alpha: noise 8 at full cover and alpha 128
            // gives 8*255/255*128/255 = 4.
            const int d = noise * qAlpha(cover[x]) / 255 * a / 255;
            // Clamping each colour channel to 0..alpha keeps the pixel valid premultiplied data.
            row[x] = qRgba(std::clamp(qRed(row[x]) + d, 0, a), std::clamp(qGreen(row[x]) + d, 0, a),
                           std::clamp(qBlue(row[x]) + d, 0, a), a);
        }
    }
}

void DrawShadow(QPainter& painter, const QPainterPath& shape, QPointF offset, int blur,
                QColor colour, QSize canvas) {
    // Only `offset` moves the shape; the painter's own transform is not applied to the layer.
    QImage layer = NewCanvas(canvas.width(), canvas.height());
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        p.fillPath(shape, colour);
    }
    painter.drawImage(0, 0, Blurred(layer, blur));
}

QLinearGradient GoldGradient(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0.0, QColor(0xfb, 0xec, 0xb4));
    g.setColorAt(0.28, QColor(0xe2, 0xb8, 0x5c));
    g.setColorAt(0.52, QColor(0x9a, 0x6c, 0x22));
    g.setColorAt(0.74, QColor(0xe8, 0xc2, 0x68));
    g.setColorAt(1.0, QColor(0x7c, 0x55, 0x16));
    return g;
}

QLinearGradient DarkGoldGradient(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0.0, QColor(0xb8, 0x94, 0x52));
    g.setColorAt(0.5, QColor(0x6e, 0x52, 0x24));
    g.setColorAt(1.0, QColor(0xa0, 0x7c, 0x3c));
    return g;
}

QPainterPath ChamferedRect(const QRectF& r, qreal cut) {
    QPainterPath path;
    path.moveTo(r.left() + cut, r.top());
    path.lineTo(r.right() - cut, r.top());
    path.lineTo(r.right(), r.top() + cut);
    path.lineTo(r.right(), r.bottom() - cut);
    path.lineTo(r.right() - cut, r.bottom());
    path.lineTo(r.left() + cut, r.bottom());
    path.lineTo(r.left(), r.bottom() - cut);
    path.lineTo(r.left(), r.top() + cut);
    path.closeSubpath();
    return path;
}

void DrawFancyText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                   const QBrush& fill, QColor outline, qreal outlineWidth, QColor glow,
                   int glowRadius, QSize canvas) {
    // Lay the text out through a path so that it can be outlined, glowed and gradient-filled.
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    const QFontMetricsF metrics(font);
    // Centres the ink, not the advance: subtracting bounds.left() removes the glyphs' side
    // bearing. Centre 52, ink width 90 and left 2 give x = 52 - 45 - 2 = 5.
    const qreal x = box.center().x() - bounds.width() / 2 - bounds.left();
    // Centres the span from ascent to descent on the box centre: centre 16, ascent 12 and descent
    // 4 put the baseline at 16 + 4 - 0.5 = 19.5.
    const qreal y = box.center().y() + (metrics.ascent() - metrics.descent()) / 2 - 0.5;
    path.translate(x, y);
    // A zero radius or a fully transparent glow skips the extra canvas and blur.
    if (glowRadius > 0 && glow.alpha() > 0) {
        QImage layer = NewCanvas(canvas.width(), canvas.height());
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            // The layer is in device pixels, so it takes the painter's transform to put the text
            // where the painter would draw it; the reset below keeps the layer from being
            // transformed twice.
            p.setTransform(painter.transform());
            // Stroking as well as filling thickens the glyphs before blurring, so the glow reaches
            // further out.
            p.setPen(QPen(glow, glowRadius * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(glow);
            p.drawPath(path);
        }
        painter.save();
        painter.resetTransform();
        painter.drawImage(0, 0, Blurred(layer, glowRadius));
        painter.restore();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (outlineWidth > 0) {
        // The pen is twice the requested width because the fill drawn next covers its inner half,
        // leaving `outlineWidth` visible outside the glyphs.
        painter.setPen(QPen(outline, outlineWidth * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(path);
    painter.restore();
}

void AvoidColourKey(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Tests only the colour bits, so white at any alpha becomes 254 grey while its alpha
            // is kept.
            if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) {
                row[x] = qRgba(254, 254, 254, qAlpha(row[x]));
            }
        }
    }
}

QImage Finished(const QImage& canvas) {
    // Converts to straight alpha first, so the key test sees colours as they will be saved.
    QImage image = canvas.convertToFormat(QImage::Format_ARGB32);
    AvoidColourKey(image);
    return image;
}

}  // namespace tavrune::skin
