/*
 * Paints every picture of the launcher skin with Qt: the window background with its stone plate,
 * frames, wells, dusk news scene and parchment plate, buttons in each look, progress pieces, an
 * icon and two flags. Each renderer starts from a fresh canvas and ends with Finished for alpha
 * pictures, Opaque or direct pixels for RGB888, or Palette for indexed flags. Around each AddGrain
 * the painter is ended and begun again, because grain writes pixels directly and begin() resets
 * hints, pen and brush. Sizes and positions come from layout constants so pictures line up with
 * their controls.
 */
#include "skin_art.h"

#include <QFontMetricsF>
#include <QRadialGradient>
#include <cmath>
#include <random>

#include "layout.h"
#include "paint_kit.h"

namespace tavrune::skin {

namespace {

constexpr double kPi = 3.14159265358979323846;

QFont Font(const QString& family, qreal pixelSize, int weight = QFont::Normal,
           qreal letterSpacing = 0) {
    QFont font(family);
    // The size is truncated to whole pixels, so 16.5 becomes 16.
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(static_cast<QFont::Weight>(weight));
    // No hinting and antialiasing keep outlines smooth when text is turned into a path.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// Largest pixel size (at most `size`) at which `text` fits `width`.
QFont FittedFont(QFont font, const QString& text, qreal width) {
    // Shrinks one pixel at a time while the text is wider than `width`, stopping at 8 pixels even
    // if it still overflows.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(text) > width) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

// A small gold diamond, the ornament used along rules and corners.
void DrawDiamond(QPainter& p, QPointF centre, qreal radius) {
    QPainterPath d;
    d.moveTo(centre.x(), centre.y() - radius);
    d.lineTo(centre.x() + radius, centre.y());
    d.lineTo(centre.x(), centre.y() + radius);
    d.lineTo(centre.x() - radius, centre.y());
    d.closeSubpath();
    // Leaves the painter's pen set to this dark outline pen.
    p.fillPath(d, GoldGradient(centre - QPointF(radius, radius), centre + QPointF(radius, radius)));
    p.setPen(QPen(QColor(0x3a, 0x28, 0x0c, 200), 0.8));
    p.drawPath(d);
}

// A horizontal gold rule that fades out at both ends, with a diamond in the middle.
void DrawRule(QPainter& p, qreal left, qreal right, qreal y, bool ornament) {
    // The gold fades in from transparent at both ends and is brightest at the centre.
    QLinearGradient g(left, y, right, y);
    g.setColorAt(0.0, QColor(0xd4, 0xa8, 0x50, 0));
    g.setColorAt(0.15, QColor(0xd4, 0xa8, 0x50, 200));
    g.setColorAt(0.5, QColor(0xf6, 0xdc, 0x98, 255));
    g.setColorAt(0.85, QColor(0xd4, 0xa8, 0x50, 200));
    g.setColorAt(1.0, QColor(0xd4, 0xa8, 0x50, 0));
    p.fillRect(QRectF(left, y, right - left, 1.2), g);
    // A dark band just below the gold line makes it read as engraved.
    QLinearGradient shade(left, y, right, y);
    shade.setColorAt(0.0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.5, QColor(0, 0, 0, 150));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(left, y + 1.2, right - left, 1.2), shade);
    if (ornament) DrawDiamond(p, QPointF((left + right) / 2, y + 0.6), 4.5);
}

// Sum of sines with fixed phases: a mountain ridge across the scene.
std::vector<QPointF> Ridge(int width, qreal base, qreal height, std::uint32_t variant, int waves,
                           bool sharp) {
    std::mt19937 random(variant);
    std::vector<double> freq, phase, amp;
    for (int i = 0; i < waves; ++i) {
        // Each wave runs 1.5 + 1.9·i cycles plus a random 0..0.99 across the width, so later waves
        // are shorter.
        freq.push_back((1.5 + i * 1.9 + (random() % 100) / 100.0) * 2 * kPi / width);
        // Phase is a random 0..6.282 radians.
        phase.push_back((random() % 6283) / 1000.0);
        // Amplitude falls with the index: height 80 on a sharp ridge gives 80, 30.8, 19.0 and
        // 13.8, so the crest can rise about 144 above `base`.
        amp.push_back(height / (1.0 + i * (sharp ? 1.6 : 2.2)));
    }
    std::vector<QPointF> points;
    // Samples every 2 pixels from 0 up to `width`, so the result holds at least the point at x =
    // 0.
    for (int x = 0; x <= width; x += 2) {
        // Ridged waves: sharp crests, rounded valleys — mountains, not hills.
        double y = 0;
        for (int i = 0; i < waves; ++i) {
            const double wave = std::sin(x * freq[i] + phase[i]);
            const double ridge = 1.0 - std::abs(wave);
            // Sharp ridges use 1 - |sin|, which peaks in a cusp where the sine crosses zero; soft
            // ones use (sin + 1) / 2, a smooth 0..1 wave.
            y += sharp ? amp[i] * ridge : amp[i] * (wave + 1) / 2;
        }
        // Heights rise upward from `base` while screen y grows downward, hence the subtraction.
        points.emplace_back(x, base - y);
    }
    return points;
}

void FillRidge(QPainter& p, const std::vector<QPointF>& ridge, qreal bottom, const QBrush& brush) {
    QPainterPath path;
    // Closes the ridge down to `bottom` at both ends; `ridge` must not be empty.
    path.moveTo(ridge.front().x(), bottom);
    for (const auto& point : ridge) path.lineTo(point);
    path.lineTo(ridge.back().x(), bottom);
    path.closeSubpath();
    p.fillPath(path, brush);
}

// A keep with two towers, silhouetted against the sky, windows lit.
void DrawCastle(QPainter& p, QPointF base, qreal scale) {
    const QColor stone(0x0e, 0x0b, 0x15);
    QPainterPath castle;
    // Adds a tower `w` by `h` at `x` from the base, in castle units, under a conical roof `roof`
    // high that overhangs 3 units on each side.
    auto tower = [&](qreal x, qreal w, qreal h, qreal roof) {
        castle.addRect(QRectF(base.x() + x * scale, base.y() - h * scale, w * scale, h * scale));
        QPainterPath cone;
        cone.moveTo(base.x() + (x - 3) * scale, base.y() - h * scale);
        cone.lineTo(base.x() + (x + w / 2) * scale, base.y() - (h + roof) * scale);
        cone.lineTo(base.x() + (x + w + 3) * scale, base.y() - h * scale);
        cone.closeSubpath();
        castle.addPath(cone);
    };
    // The curtain wall is 160 units wide and 34 high, topped by 16 merlons spaced 10 units apart.
    castle.addRect(QRectF(base.x() - 70 * scale, base.y() - 34 * scale, 160 * scale, 34 * scale));
    for (int i = 0; i < 16; ++i) {  // battlements along the wall
        castle.addRect(
            QRectF(base.x() + (-70 + i * 10) * scale, base.y() - 39 * scale, 6 * scale, 5 * scale));
    }
    tower(-82, 22, 70, 30);
    tower(-16, 36, 96, 44);
    tower(70, 22, 62, 26);
    tower(34, 14, 80, 26);
    // Filling the combined path at once would use its odd-even fill rule and punch holes where
    // towers, roofs and wall overlap; filling each subpath on its own keeps the silhouette solid.
    for (const QPolygonF& piece : castle.toSubpathPolygons()) {
        QPainterPath part;
        part.addPolygon(piece);
        p.fillPath(part, stone);
    }

    // Lit windows with a warm halo.
    const QPointF windows[] = {{-74, 52}, {-2, 78},  {6, 78},   {2, 56}, {78, 46},
                               {39, 62},  {-40, 20}, {-20, 20}, {50, 20}};
    for (const auto& w : windows) {
        // Window offsets are castle units from the base, x to the right and y upward.
        const QPointF c(base.x() + w.x() * scale, base.y() - w.y() * scale);
        QRadialGradient halo(c, 7 * scale);
        halo.setColorAt(0, QColor(0xff, 0xc8, 0x60, 120));
        halo.setColorAt(1, QColor(0xff, 0xa0, 0x40, 0));
        // The 16-unit square covers the 7-unit halo, which is transparent at its rim.
        p.fillRect(QRectF(c - QPointF(8, 8) * scale, QSizeF(16, 16) * scale), halo);
        p.fillRect(QRectF(c.x() - 1.2 * scale, c.y() - 2 * scale, 2.4 * scale, 4 * scale),
                   QColor(0xff, 0xd9, 0x84));
    }
}

// The dusk landscape behind the news panel: shown until the news page has loaded.
QImage RenderScene(const Fonts& fonts) {
    // Layers are painted back to front: sky, stars, moon, far ridge, mist, middle ridge, castle,
    // near ridge and hill, then the title.
    const int w = kNewsPanel.width(), h = kNewsPanel.height();
    QImage scene = NewCanvas(w, h);
    QPainter p(&scene);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0x08, 0x0b, 0x24));
    sky.setColorAt(0.35, QColor(0x1e, 0x1a, 0x44));
    sky.setColorAt(0.58, QColor(0x4c, 0x2c, 0x58));
    sky.setColorAt(0.72, QColor(0xa4, 0x55, 0x55));
    sky.setColorAt(0.80, QColor(0xe0, 0x95, 0x5c));
    sky.setColorAt(1.0, QColor(0x2a, 0x18, 0x22));
    p.fillRect(scene.rect(), sky);

    // A fixed seed gives the same star field every run.
    std::mt19937 random(7);
    for (int i = 0; i < 260; ++i) {  // stars, denser and brighter high up
        const qreal x = random() % w;
        // Raising a 0..0.999 value to the power 1.8 crowds stars toward the top: 0.5 maps to 0.29
        // of the upper 60% of the scene.
        const qreal y = std::pow((random() % 1000) / 1000.0, 1.8) * h * 0.6;
        // Brightness is 60..239 minus half the star's y, clamped to 20..240, so stars dim toward
        // the horizon; one in ten is drawn larger.
        const int a = 60 + static_cast<int>(random() % 180) - static_cast<int>(y / 2);
        const qreal r = (random() % 10 == 0) ? 1.4 : 0.7;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xf4, 0xe0, std::clamp(a, 20, 240)));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    const QPointF moon(w * 0.87, h * 0.17);
    QRadialGradient moonGlow(moon, 150);
    moonGlow.setColorAt(0.0, QColor(0xff, 0xf0, 0xc8, 110));
    moonGlow.setColorAt(0.25, QColor(0xf0, 0xd0, 0xa0, 40));
    moonGlow.setColorAt(1.0, QColor(0xf0, 0xd0, 0xa0, 0));
    // The glow covers the whole scene and fades to nothing 150 pixels from the moon.
    p.fillRect(scene.rect(), moonGlow);
    // The face's gradient centre sits up and left of the disc, lighting it from that side.
    QRadialGradient moonFace(moon - QPointF(8, 8), 42);
    moonFace.setColorAt(0, QColor(0xff, 0xfa, 0xe8));
    moonFace.setColorAt(0.8, QColor(0xf0, 0xdc, 0xb0));
    moonFace.setColorAt(1, QColor(0xd8, 0xc0, 0x90));
    p.setBrush(moonFace);
    p.drawEllipse(moon, 34, 34);
    p.setBrush(QColor(0xc8, 0xae, 0x80, 70));  // maria
    p.drawEllipse(moon + QPointF(-9, -6), 9, 7);
    p.drawEllipse(moon + QPointF(10, 8), 6, 5);
    p.drawEllipse(moon + QPointF(4, -14), 4, 3);

    const auto far = Ridge(w, h * 0.74, 80, 11, 4, true);
    QLinearGradient farFill(0, h * 0.45, 0, h);
    farFill.setColorAt(0, QColor(0x5a, 0x3a, 0x68));
    farFill.setColorAt(1, QColor(0x3a, 0x24, 0x48));
    FillRidge(p, far, h, farFill);

    QLinearGradient mist(0, h * 0.62, 0, h * 0.82);
    mist.setColorAt(0, QColor(0xf0, 0xb0, 0x90, 0));
    mist.setColorAt(0.6, QColor(0xf0, 0xb0, 0x90, 60));
    mist.setColorAt(1, QColor(0xf0, 0xb0, 0x90, 0));
    p.fillRect(QRectF(0, h * 0.62, w, h * 0.2), mist);

    const auto mid = Ridge(w, h * 0.86, 55, 23, 4, true);
    QLinearGradient midFill(0, h * 0.6, 0, h);
    midFill.setColorAt(0, QColor(0x2c, 0x1e, 0x3c));
    midFill.setColorAt(1, QColor(0x1c, 0x14, 0x26));
    FillRidge(p, mid, h, midFill);

    // The castle stands on the near hill, left of centre.
    const auto near = Ridge(w, h * 0.93, 34, 41, 3, false);
    QLinearGradient nearFill(0, h * 0.7, 0, h);
    nearFill.setColorAt(0, QColor(0x14, 0x0f, 0x1c));
    nearFill.setColorAt(1, QColor(0x08, 0x06, 0x0c));
    // The castle crowns a hill of its own, rising out of the near slopes.
    const QPointF castle(w * 0.2, h * 0.80);
    // The castle is drawn before the near ridge and hill so that they hide its foot.
    DrawCastle(p, castle, 1.15);
    FillRidge(p, near, h, nearFill);
    QPainterPath hill;
    hill.moveTo(castle.x() - 300, h);
    // The hill spans from 300 left of the castle to 340 right of it, with control points just
    // above the castle base; sharing the near ridge's brush, it merges with it.
    hill.cubicTo(castle.x() - 170, castle.y() - 40, castle.x() + 170, castle.y() - 46,
                 castle.x() + 340, h);
    hill.closeSubpath();
    p.fillPath(hill, nearFill);

    // The title in the sky, gold with a warm glow.
    QFont title = Font(fonts.title, 76, QFont::Bold, 10);
    // The gold gradient runs from 10 to 85 below the box top, so its bands cross the letters.
    DrawFancyText(p, QRectF(0, h * 0.14, w, 90), "TAVRUNE", title,
                  GoldGradient(QPointF(0, h * 0.14 + 10), QPointF(0, h * 0.14 + 85)),
                  QColor(0x2a, 0x16, 0x04, 230), 1.6, QColor(0xff, 0xb0, 0x40, 150), 18,
                  scene.size());
    QFont subtitle = Font(fonts.title, 17, QFont::Bold, 9);
    DrawFancyText(p, QRectF(0, h * 0.14 + 92, w, 24), "THE REALM OF VARO", subtitle,
                  QColor(0xf0, 0xe0, 0xbc), QColor(0x1a, 0x10, 0x08, 200), 1.0,
                  QColor(0, 0, 0, 160), 6, scene.size());
    // Rules and diamonds are placed from half the subtitle's advance: rules run 18 to 90 pixels
    // outside the text and diamonds sit 12 pixels out.
    const qreal half = QFontMetricsF(subtitle).horizontalAdvance("THE REALM OF VARO") / 2;
    const qreal ruleY = h * 0.14 + 103;
    DrawRule(p, w / 2 - half - 90, w / 2 - half - 18, ruleY, false);
    DrawRule(p, w / 2 + half + 18, w / 2 + half + 90, ruleY, false);
    DrawDiamond(p, QPointF(w / 2 - half - 12, ruleY + 0.6), 3.5);
    DrawDiamond(p, QPointF(w / 2 + half + 12, ruleY + 0.6), 3.5);
    p.end();
    return scene;
}

void DrawCornerOrnament(QPainter& p, QPointF corner, int dx, int dy) {
    QPainterPath curl;
    // `dx` and `dy` are ±1 and mirror the curl so it opens toward the corner's inside.
    curl.moveTo(corner + QPointF(dx * 2, dy * 22));
    curl.cubicTo(corner + QPointF(dx * 2, dy * 9), corner + QPointF(dx * 9, dy * 2),
                 corner + QPointF(dx * 22, dy * 2));
    p.setPen(QPen(QBrush(GoldGradient(corner, corner + QPointF(dx * 22, dy * 22))), 2,
                  Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curl);
    DrawDiamond(p, corner + QPointF(dx * 8, dy * 8), 3.5);
}

// A dark recess behind a group of controls.
void DrawWell(QPainter& p, const QRectF& rect, qreal radius) {
    QPainterPath well;
    well.addRoundedRect(rect, radius, radius);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, QColor(0x0c, 0x0a, 0x0f, 235));
    fill.setColorAt(1, QColor(0x1a, 0x16, 0x1e, 235));
    p.fillPath(well, fill);
    p.setPen(QPen(QColor(0, 0, 0, 180), 1));
    p.drawPath(well);
    QPainterPath rim;
    // The rim lies 1.5 outside the well with its radius grown by the same amount, keeping the
    // curves concentric.
    rim.addRoundedRect(rect.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    p.setPen(QPen(QBrush(DarkGoldGradient(rect.topLeft(), rect.bottomRight())), 1));
    p.drawPath(rim);
}

}  // namespace

QImage RenderBackground(const Fonts& fonts) {
    const QSize size = kWindowSize;
    QImage canvas = NewCanvas(size.width(), size.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF plate = kPlate;
    QPainterPath plateShape;
    plateShape.addRoundedRect(plate, 18, 18);
    // The shadow is painted first so the plate covers all but its offset part below.
    DrawShadow(p, plateShape, QPointF(0, 6), 14, QColor(0, 0, 0, 200), size);

    // Stone: dark violet-grey with grain and a faint top light.
    QLinearGradient stone(plate.topLeft(), plate.bottomLeft());
    stone.setColorAt(0.0, QColor(0x34, 0x2d, 0x38));
    stone.setColorAt(0.12, QColor(0x26, 0x21, 0x2a));
    stone.setColorAt(0.85, QColor(0x1a, 0x16, 0x1d));
    stone.setColorAt(1.0, QColor(0x22, 0x1d, 0x25));
    p.fillPath(plateShape, stone);
    QRadialGradient light(QPointF(plate.center().x(), plate.top()), plate.width() * 0.6);
    light.setColorAt(0, QColor(0xff, 0xe0, 0xa8, 26));
    light.setColorAt(1, QColor(0xff, 0xe0, 0xa8, 0));
    p.fillPath(plateShape, light);
    p.end();
    // Seed 1 here and seed 2 on the parchment give each surface its own grain.
    AddGrain(canvas, plateShape, 9, 1);
    p.begin(&canvas);
    p.setRenderHint(QPainter::Antialiasing);

    // Frame: polished outer gold, a dark gap, a thin inner gold line.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(GoldGradient(plate.topLeft(), plate.bottomRight())), 3));
    // Inset by half the 3-pixel pen so the stroke lies inside the plate; each inner frame's radius
    // shrinks about as much as its inset.
    p.drawRoundedRect(plate.adjusted(1.5, 1.5, -1.5, -1.5), 16.5, 16.5);
    p.setPen(QPen(QColor(0x08, 0x06, 0x0a, 220), 2));
    p.drawRoundedRect(plate.adjusted(4, 4, -4, -4), 14, 14);
    p.setPen(QPen(QBrush(DarkGoldGradient(plate.topLeft(), plate.bottomRight())), 1));
    p.drawRoundedRect(plate.adjusted(7.5, 7.5, -7.5, -7.5), 11, 11);
    DrawCornerOrnament(p, plate.topLeft() + QPointF(10, 10), 1, 1);
    DrawCornerOrnament(p, plate.topRight() + QPointF(-10, 10), -1, 1);
    DrawCornerOrnament(p, plate.bottomLeft() + QPointF(10, -10), 1, -1);
    DrawCornerOrnament(p, plate.bottomRight() + QPointF(-10, -10), -1, -1);

    // Header: wordmark, a rail behind the link buttons, a rail behind minimise/close.
    QFont mark = FittedFont(Font(fonts.title, 21, QFont::Bold, 1.2), "TAVRUNE", 98);
    DrawFancyText(p, QRectF(38, 44, 104, 32), "TAVRUNE", mark,
                  GoldGradient(QPointF(0, 48), QPointF(0, 72)), QColor(0x12, 0x0a, 0x02, 220), 1.2,
                  QColor(0xff, 0xa8, 0x30, 90), 8, size);
    // The header well spans from the first link button to the last, with a few pixels of margin on
    // each side.
    DrawWell(p,
             QRectF(kWebsiteBtn.left() - 4, kWebsiteBtn.top() - 3,
                    kShopBtn.right() - kWebsiteBtn.left() + 9, kWebsiteBtn.height() + 6),
             6);
    DrawWell(p,
             QRectF(kMinBtn.left() - 5, kMinBtn.top() - 3, kCloseBtn.right() - kMinBtn.left() + 11,
                    kMinBtn.height() + 6),
             17);
    DrawRule(p, 660, 950, 59.5, true);
    DrawDiamond(p, QPointF(700, 60.1), 2.5);
    DrawDiamond(p, QPointF(910, 60.1), 2.5);

    // The news panel: a dusk landscape in a recessed gold frame.
    const QRectF news = kNewsPanel;
    QPainterPath newsShape;
    newsShape.addRect(news);
    DrawShadow(p, newsShape, QPointF(0, 0), 8, QColor(0, 0, 0, 230), size);
    p.drawImage(news.topLeft(), RenderScene(fonts));
    const qreal edge = 26;  // inner shadow along the frame
    // Four bands darken from alpha 150 at the frame to nothing 26 pixels in; at the corners two
    // bands overlap and the shade is deeper.
    for (int side = 0; side < 4; ++side) {
        QLinearGradient g;
        QRectF band;
        switch (side) {
            case 0:
                g = QLinearGradient(0, news.top(), 0, news.top() + edge);
                band = QRectF(news.left(), news.top(), news.width(), edge);
                break;
            case 1:
                g = QLinearGradient(0, news.bottom(), 0, news.bottom() - edge);
                band = QRectF(news.left(), news.bottom() - edge, news.width(), edge);
                break;
            case 2:
                g = QLinearGradient(news.left(), 0, news.left() + edge, 0);
                band = QRectF(news.left(), news.top(), edge, news.height());
                break;
            default:
                g = QLinearGradient(news.right(), 0, news.right() - edge, 0);
                band = QRectF(news.right() - edge, news.top(), edge, news.height());
                break;
        }
        g.setColorAt(0, QColor(0, 0, 0, 150));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(band, g);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(GoldGradient(news.topLeft(), news.bottomRight())), 2));
    // Gold just outside the panel, then a dark line outside that.
    p.drawRect(news.adjusted(-1, -1, 1, 1));
    p.setPen(QPen(QColor(0x05, 0x04, 0x06), 1));
    p.drawRect(news.adjusted(-2.5, -2.5, 2.5, 2.5));
    for (const QPointF corner :
         {news.topLeft(), news.topRight(), news.bottomLeft(), news.bottomRight()}) {
        DrawDiamond(p, corner, 5.5);
    }

    // Footer: a rule, wells behind the big buttons, the parchment status plate.
    DrawWell(p,
             QRectF(kFullCheckBtn.left() - 4, kStatusPlate.top() - 3,
                    kStartBtn2.right() - kFullCheckBtn.left() + 9, kStatusPlate.height() + 6),
             9);

    const QRectF parchment = kStatusPlate;
    QPainterPath parchmentShape;
    parchmentShape.addRoundedRect(parchment, 5, 5);
    DrawShadow(p, parchmentShape, QPointF(0, 2), 4, QColor(0, 0, 0, 200), size);
    QLinearGradient paper(parchment.topLeft(), parchment.bottomLeft());
    paper.setColorAt(0, QColor(0xf1, 0xe4, 0xc4));
    paper.setColorAt(0.55, QColor(0xe6, 0xd4, 0xac));
    paper.setColorAt(1, QColor(0xd2, 0xbb, 0x8c));
    p.fillPath(parchmentShape, paper);
    // The stain is clear up to 60% of its radius and darkens toward the parchment's edges.
    QRadialGradient stain(parchment.center(), parchment.width() * 0.6);
    stain.setColorAt(0.6, QColor(0x8a, 0x62, 0x2a, 0));
    stain.setColorAt(1, QColor(0x8a, 0x62, 0x2a, 70));
    p.fillPath(parchmentShape, stain);
    p.end();
    AddGrain(canvas, parchmentShape, 6, 2);
    p.begin(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(GoldGradient(parchment.topLeft(), parchment.bottomRight())), 1.5));
    // Drawn half a pen outside the parchment so the gold edge doesn't cover the grained paper.
    p.drawRoundedRect(parchment.adjusted(-0.75, -0.75, 0.75, 0.75), 5.5, 5.5);
    // Groove for the total progress bar.
    const QRectF groove = QRectF(kTotalProgress).adjusted(-1.5, -1.5, 1.5, 1.5);
    // The groove outline sits 1.5 pixels outside the total progress rectangle, so the bar drawn
    // there leaves it visible.
    p.setPen(QPen(QColor(0x7a, 0x5c, 0x30, 160), 1));
    p.drawRoundedRect(groove, 1.5, 1.5);
    p.end();
    return Finished(canvas);
}

QImage RenderBigButton(BigButton kind, Look look, const QString& caption, bool arabic,
                       const Fonts& fonts) {
    // Start and Start2 share kStartBtn's size; only FullCheck differs.
    const QSize size = kind == BigButton::FullCheck ? kFullCheckBtn.size() : kStartBtn.size();
    QImage canvas = NewCanvas(size.width(), size.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // The 4-pixel inset leaves room for the hover glow and the dark outer line outside the body.
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(4, 4, -4, -4);
    const QPainterPath shape = ChamferedRect(body, 9);

    // Face colours per button kind: amber for the main Start, garnet for the English Start,
    // slate for the full check; hover brightens, disabled greys out.
    QColor top, middle, bottom, text, textShade;
    switch (kind) {
        case BigButton::Start:
            top = QColor(0xf6, 0xc8, 0x62);
            middle = QColor(0xc8, 0x82, 0x26);
            bottom = QColor(0x7e, 0x46, 0x10);
            text = QColor(0x2a, 0x14, 0x02);
            textShade = QColor(0xff, 0xe8, 0xb0, 170);
            break;
        case BigButton::Start2:
            top = QColor(0xb4, 0x3c, 0x34);
            middle = QColor(0x80, 0x1e, 0x1c);
            bottom = QColor(0x48, 0x0c, 0x0e);
            text = QColor(0xfa, 0xe2, 0xa2);
            textShade = QColor(0x20, 0x04, 0x04, 220);
            break;
        case BigButton::FullCheck:
            top = QColor(0x50, 0x4a, 0x58);
            middle = QColor(0x30, 0x2b, 0x36);
            bottom = QColor(0x1c, 0x18, 0x20);
            text = QColor(0xf0, 0xd4, 0x8a);
            textShade = QColor(0x08, 0x06, 0x0a, 230);
            break;
    }
    if (look == Look::Hover) {
        top = top.lighter(118);
        middle = middle.lighter(122);
        bottom = bottom.lighter(125);
    } else if (look == Look::Disabled) {
        auto grey = [](QColor c, int lift) {
            // Greys a colour to 35% of its luminance plus `lift`, tinted slightly cool: amber top
            // (0xf6, 0xc8, 0x62) has qGray 199, giving 69 + 40 = 109 and the colour (109, 107,
            // 111).
            const int v = qGray(c.rgb()) * 35 / 100 + lift;
            return QColor(v, v - 2, v + 2);
        };
        top = grey(top, 40);
        middle = grey(middle, 30);
        bottom = grey(bottom, 24);
        text = QColor(0xb0, 0xaa, 0xb2);
        textShade = QColor(0x12, 0x10, 0x14, 230);
    }

    if (look == Look::Hover) {  // a warm glow spilling past the frame
        QImage glow = NewCanvas(size.width(), size.height());
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(QPen(QColor(0xff, 0xc8, 0x50, 235), 4));
            g.drawPath(shape);
        }
        // Composited before the face is painted, so the face covers the stroke's inner side and
        // only the outer halo remains.
        p.drawImage(0, 0, Blurred(glow, 5));
    }

    QLinearGradient face(body.topLeft(), body.bottomLeft());
    face.setColorAt(0.0, top);
    face.setColorAt(0.48, middle);
    // The step from middle to a slightly darker middle between 0.48 and 0.52 draws a crease across
    // the face's midline.
    face.setColorAt(0.52, middle.darker(108));
    face.setColorAt(1.0, bottom);
    p.fillPath(shape, face);
    // Glassy highlight over the upper half.
    QPainterPath upper = ChamferedRect(body.adjusted(3, 2.5, -3, -body.height() / 2), 7);
    QLinearGradient shine(body.topLeft(), QPointF(body.left(), body.center().y()));
    shine.setColorAt(0, QColor(255, 250, 235, look == Look::Disabled ? 40 : 95));
    shine.setColorAt(1, QColor(255, 250, 235, 0));
    p.fillPath(upper, shine);
    p.end();
    // The seed depends on the kind alone, so a button's normal, hover and disabled pictures share
    // the same grain when swapped.
    AddGrain(canvas, shape, 4, kind == BigButton::Start ? 3 : kind == BigButton::Start2 ? 4 : 5);
    p.begin(&canvas);
    p.setRenderHint(QPainter::Antialiasing);

    // Bevel: light upper-left, dark lower-right, then the gold rim.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.drawPath(ChamferedRect(body.adjusted(2.5, 2.5, -2.5, -2.5), 7.5));
    QLinearGradient rim(body.topLeft(), body.bottomRight());
    if (look == Look::Disabled) {
        rim.setColorAt(0, QColor(0xa0, 0x9a, 0xa2));
        rim.setColorAt(0.5, QColor(0x5a, 0x56, 0x5c));
        rim.setColorAt(1, QColor(0x88, 0x82, 0x8a));
        p.setPen(QPen(QBrush(rim), 2));
    } else {
        p.setPen(QPen(QBrush(GoldGradient(body.topLeft(), body.bottomRight())),
                      look == Look::Hover ? 2.4 : 2));
    }
    p.drawPath(ChamferedRect(body.adjusted(1, 1, -1, -1), 8.5));
    p.setPen(QPen(QColor(0x10, 0x08, 0x02, 200), 1));
    // A dark hairline just outside the body separates the button from what lies behind it.
    p.drawPath(ChamferedRect(body.adjusted(-0.5, -0.5, 0.5, 0.5), 9.2));

    // Caption: Latin in spaced display capitals, Arabic in a bold sans.
    const qreal room = body.width() - 24;
    QFont font = arabic
                     ? Font(fonts.arabic, 17, QFont::Bold)
                     : Font(fonts.title, 16, QFont::Bold, kind == BigButton::FullCheck ? 1.2 : 2.2);
    font = FittedFont(font, caption, room);
    const QRectF textBox = body.adjusted(0, arabic ? -1 : 0, 0, 0);
    // A shade copy goes one pixel lower first and the caption on top, giving the text relief;
    // Arabic captions sit one pixel higher.
    DrawFancyText(p, textBox.translated(0, 1), caption, font, textShade, Qt::transparent, 0,
                  Qt::transparent, 0, size);
    // Only hovered Start2 and FullCheck captions glow; otherwise the glow is transparent and
    // DrawFancyText skips it.
    QColor glowColour = look == Look::Hover && kind != BigButton::Start
                            ? QColor(0xff, 0xc0, 0x50, 120)
                            : QColor(Qt::transparent);
    DrawFancyText(p, textBox, caption, font, text, Qt::transparent, 0, glowColour, 4, size);
    p.end();
    return Finished(canvas);
}

QImage RenderRoundButton(RoundIcon icon, bool hover) {
    // Both icons use the close button's size, and the drawing assumes a centre at (14, 14).
    const QSize size = kCloseBtn.size();
    QImage canvas = NewCanvas(size.width(), size.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(14, 14);
    if (hover) {
        QRadialGradient glow(c, 14);
        // The glow is clear inside 70% of its radius, behind the face, and fades out at the canvas
        // edge.
        glow.setColorAt(0.7, QColor(0xff, 0xc0, 0x50, 140));
        glow.setColorAt(1.0, QColor(0xff, 0xc0, 0x50, 0));
        p.fillRect(canvas.rect(), glow);
    }
    QRadialGradient face(c - QPointF(3, 4), 14);
    if (hover && icon == RoundIcon::Close) {
        face.setColorAt(0, QColor(0xc8, 0x44, 0x3a));
        face.setColorAt(1, QColor(0x5c, 0x10, 0x10));
    } else if (hover) {
        face.setColorAt(0, QColor(0x6a, 0x62, 0x74));
        face.setColorAt(1, QColor(0x24, 0x1e, 0x2a));
    } else {
        face.setColorAt(0, QColor(0x4a, 0x43, 0x52));
        face.setColorAt(1, QColor(0x16, 0x12, 0x1a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(c, 11.5, 11.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(GoldGradient(QPointF(3, 3), QPointF(25, 25))), hover ? 2.0 : 1.6));
    p.drawEllipse(c, 11.5, 11.5);
    p.setPen(QPen(QColor(0, 0, 0, 170), 1));
    // A dark ring outside the gold edge separates the button from its background.
    p.drawEllipse(c, 13, 13);

    const QColor ink = hover ? QColor(0xff, 0xf0, 0xcc) : QColor(0xe6, 0xc2, 0x72);
    QPen stroke(ink, 2.2, Qt::SolidLine, Qt::RoundCap);
    QPen shade(QColor(0, 0, 0, 180), 2.2, Qt::SolidLine, Qt::RoundCap);
    auto draw = [&](QPointF offset, const QPen& pen) {
        p.setPen(pen);
        if (icon == RoundIcon::Close) {
            p.drawLine(c + offset + QPointF(-4.5, -4.5), c + offset + QPointF(4.5, 4.5));
            p.drawLine(c + offset + QPointF(4.5, -4.5), c + offset + QPointF(-4.5, 4.5));
        } else {
            // Minimise is a single bar 3 pixels below the centre.
            p.drawLine(c + offset + QPointF(-5, 3), c + offset + QPointF(5, 3));
        }
    };
    // The shade pass is one pixel lower than the ink, the same relief as the captions.
    draw(QPointF(0, 1), shade);
    draw(QPointF(0, 0), stroke);
    p.end();
    return Finished(canvas);
}

QImage RenderNavButton(int width, const QString& caption, bool hover, const Fonts& fonts) {
    // Width varies per link; the height comes from the website button.
    const QSize size(width, kWebsiteBtn.height());
    QImage canvas = NewCanvas(size.width(), size.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    if (hover) {
        QLinearGradient plate(body.topLeft(), body.bottomLeft());
        plate.setColorAt(0, QColor(0x5a, 0x44, 0x24, 220));
        plate.setColorAt(1, QColor(0x2a, 0x1e, 0x10, 220));
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(body, 4, 4);
        QRadialGradient glow(QPointF(body.center().x(), body.bottom()), body.width() / 2);
        glow.setColorAt(0, QColor(0xff, 0xc8, 0x60, 110));
        glow.setColorAt(1, QColor(0xff, 0xc8, 0x60, 0));
        p.setBrush(glow);
        p.drawRoundedRect(body, 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(GoldGradient(body.topLeft(), body.bottomRight())), 1));
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    } else {
        // Separators between neighbouring links: a faint gold tick on the right edge.
        QLinearGradient tick(0, 6, 0, size.height() - 6);
        tick.setColorAt(0, QColor(0xc8, 0x9c, 0x4c, 0));
        tick.setColorAt(0.5, QColor(0xc8, 0x9c, 0x4c, 150));
        tick.setColorAt(1, QColor(0xc8, 0x9c, 0x4c, 0));
        // A 1-pixel tick on the right edge, fading at both ends, separates neighbouring links.
        p.fillRect(QRectF(size.width() - 1, 5, 1, size.height() - 10), tick);
    }
    // The caption fits the width less 14 pixels of padding.
    QFont font = FittedFont(Font(fonts.ui, 12, QFont::DemiBold, 1.6), caption, width - 14);
    const QColor ink = hover ? QColor(0xff, 0xee, 0xc4) : QColor(0xd6, 0xb8, 0x78);
    DrawFancyText(p, body.translated(0, 1), caption, font, QColor(0, 0, 0, 200), Qt::transparent, 0,
                  Qt::transparent, 0, size);
    DrawFancyText(p, body, caption, font, ink, Qt::transparent, 0,
                  hover ? QColor(0xff, 0xb8, 0x40, 140) : QColor(Qt::transparent), 3, size);
    p.end();
    return Finished(canvas);
}

namespace {

QImage Opaque(const QImage& canvas) {
    // RGB888 drops alpha; AvoidColourKey reads 32-bit pixels, so the image passes through ARGB32
    // for the check and back.
    QImage image = canvas.convertToFormat(QImage::Format_RGB888);
    QImage check = image.convertToFormat(QImage::Format_ARGB32);
    AvoidColourKey(check);
    return check.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

QImage RenderFileProgressBackground() {
    QImage canvas = NewCanvas(kFileProgressSize.width(), kFileProgressSize.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // The whole canvas gets the stone colour because the result has no alpha.
    p.fillRect(canvas.rect(), QColor(0x1a, 0x16, 0x1d));
    QLinearGradient groove(0, 0, 0, 18);
    groove.setColorAt(0, QColor(0x06, 0x05, 0x08));
    groove.setColorAt(0.4, QColor(0x14, 0x11, 0x18));
    groove.setColorAt(1, QColor(0x22, 0x1d, 0x26));
    p.setPen(QPen(QBrush(DarkGoldGradient(QPointF(0, 0), QPointF(0, 18))), 1));
    p.setBrush(groove);
    // Half-pixel offsets centre the 1-pixel pen on pixel rows, keeping the 18-pixel outline sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, kFileProgressSize.width() - 1, 17), 4, 4);
    p.end();
    return Opaque(canvas);
}

QImage RenderFileProgressBar() {
    QImage canvas = NewCanvas(kFileProgressSize.width(), kFileProgressSize.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(canvas.rect(), QColor(0x1a, 0x16, 0x1d));
    const QRectF bar(2, 2, kFileProgressSize.width() - 4, 14);
    QLinearGradient fill(0, bar.top(), 0, bar.bottom());
    fill.setColorAt(0, QColor(0xfb, 0xe0, 0x90));
    fill.setColorAt(0.45, QColor(0xe0, 0xa0, 0x38));
    fill.setColorAt(1, QColor(0x8a, 0x52, 0x12));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(bar, 3, 3);
    // Slanted bands, like a forged blade's pattern.
    p.setClipRect(bar);
    // Starting 20 pixels left of the canvas lets the slant reach the bar's left edge; each band is
    // a parallelogram 6 wide repeating every 16 pixels, clipped to the bar rectangle.
    for (int x = -20; x < kFileProgressSize.width() + 20; x += 16) {
        QPainterPath band;
        band.moveTo(x, bar.bottom());
        band.lineTo(x + 8, bar.top());
        band.lineTo(x + 14, bar.top());
        band.lineTo(x + 6, bar.bottom());
        band.closeSubpath();
        p.fillPath(band, QColor(0xff, 0xf0, 0xc0, 40));
    }
    p.setClipping(false);
    p.setPen(QPen(QColor(0x4a, 0x2a, 0x06), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn with clipping off so the bar's clip rectangle doesn't cut the outline.
    p.drawRoundedRect(QRectF(0.5, 0.5, kFileProgressSize.width() - 1, 17), 4, 4);
    p.end();
    return Opaque(canvas);
}

QImage RenderFileProgressPeak() {
    QImage canvas = NewCanvas(kPeakSize.width(), kPeakSize.height());
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(7.5, 9);
    QRadialGradient spark(c, 7.5);
    spark.setColorAt(0, QColor(0xff, 0xfc, 0xe8, 255));
    spark.setColorAt(0.35, QColor(0xff, 0xd8, 0x78, 220));
    spark.setColorAt(1, QColor(0xff, 0xa0, 0x30, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(spark);
    // A soft spark, 7.5 by 9, with a thin bright core drawn down its middle.
    p.drawEllipse(c, 7.5, 9);
    p.setBrush(QColor(0xff, 0xf6, 0xd8, 230));
    p.drawRect(QRectF(6.8, 1, 1.4, 16));
    p.end();
    return Finished(canvas);
}

QImage RenderTotalProgressBackground() {
    QImage image(kTotalProgress.size(), QImage::Format_RGB888);
    const QColor rows[] = {QColor(0x5a, 0x44, 0x28), QColor(0x3c, 0x2c, 0x18),
                           QColor(0x6e, 0x58, 0x38)};
    // Each of the first three rows gets one colour: mid, dark, light.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, rows[y]);
    }
    return image;
}

QImage RenderTotalProgressBar() {
    QImage image(kTotalProgress.size(), QImage::Format_RGB888);
    for (int x = 0; x < image.width(); ++x) {
        // Position runs from 0 at the left column to 1 at the right, ramping from (0.72, 0.42,
        // 0.10) to (0.96, 0.78, 0.32).
        const double t = static_cast<double>(x) / (image.width() - 1);
        const QColor base = QColor::fromRgbF(0.72 + 0.24 * t, 0.42 + 0.36 * t, 0.10 + 0.22 * t);
        // Row 0 is lighter and row 2 darker than the middle row, shading the bar as a raised
        // strip.
        image.setPixelColor(x, 0, base.lighter(135));
        image.setPixelColor(x, 1, base);
        image.setPixelColor(x, 2, base.darker(135));
    }
    return image;
}

namespace {

QImage Palette(const QImage& canvas) {
    // RGB32 drops alpha, then Indexed8 maps each pixel to a palette colour without dither
    // patterns.
    return canvas.convertToFormat(QImage::Format_RGB32)
        .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace

QImage RenderAppIcon(const Fonts& fonts) {
    constexpr int kSize = 256;
    QImage canvas = NewCanvas(kSize, kSize);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    // A stone shield in a gold rim, bearing the T of Tavrune.
    QPainterPath shield;
    // The outline is symmetric about x = 128, pointed at the bottom.
    shield.moveTo(128, 14);
    shield.cubicTo(170, 34, 206, 36, 228, 34);
    shield.cubicTo(232, 130, 200, 196, 128, 242);
    shield.cubicTo(56, 196, 24, 130, 28, 34);
    shield.cubicTo(50, 36, 86, 34, 128, 14);
    shield.closeSubpath();
    DrawShadow(p, shield, QPointF(0, 4), 6, QColor(0, 0, 0, 170), canvas.size());
    QLinearGradient stone(0, 14, 0, 242);
    stone.setColorAt(0, QColor(0x4a, 0x40, 0x52));
    stone.setColorAt(1, QColor(0x16, 0x12, 0x1a));
    p.fillPath(shield, stone);
    p.end();
    AddGrain(canvas, shield, 10, 6);
    p.begin(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QBrush(GoldGradient(QPointF(28, 14), QPointF(228, 242))), 10));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    // A 2-pixel dark line down the middle of the 10-pixel gold stroke splits the rim into two gold
    // bands.
    p.setPen(QPen(QColor(0x10, 0x08, 0x02, 200), 2));
    p.drawPath(shield);
    QFont font = Font(fonts.title, 150, QFont::Bold);
    DrawFancyText(p, QRectF(0, 40, kSize, 150), "T", font,
                  GoldGradient(QPointF(0, 60), QPointF(0, 190)), QColor(0x20, 0x10, 0x02, 230), 3,
                  QColor(0xff, 0xb0, 0x40, 160), 14, canvas.size());
    p.end();
    return Finished(canvas);
}

QImage RenderFlagEnglish() {
    QImage canvas(kFlagSize, QImage::Format_ARGB32_Premultiplied);
    // The fill covers the whole canvas; the flag has no transparent parts.
    canvas.fill(QColor(0x1e, 0x3a, 0x86));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = kFlagSize.width(), h = kFlagSize.height();
    p.setPen(QPen(QColor(0xf4, 0xf4, 0xf4), 2.6));
    p.drawLine(QPointF(0, 0), QPointF(w, h));
    p.drawLine(QPointF(w, 0), QPointF(0, h));
    p.setPen(QPen(QColor(0xc8, 0x18, 0x2c), 1));
    p.drawLine(QPointF(0, 0), QPointF(w, h));
    p.drawLine(QPointF(w, 0), QPointF(0, h));
    p.fillRect(QRectF(w / 2 - 2.5, 0, 5, h), QColor(0xf4, 0xf4, 0xf4));
    p.fillRect(QRectF(0, h / 2 - 2.5, w, 5), QColor(0xf4, 0xf4, 0xf4));
    p.fillRect(QRectF(w / 2 - 1.5, 0, 3, h), QColor(0xc8, 0x18, 0x2c));
    p.fillRect(QRectF(0, h / 2 - 1.5, w, 3), QColor(0xc8, 0x18, 0x2c));
    p.end();
    return Palette(canvas);
}

QImage RenderFlagArabic(const Fonts& fonts) {
    QImage canvas(kFlagSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0x0e, 0x6a, 0x3a));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, kFlagSize.height() - 2, kFlagSize.width(), 2), QColor(0xd4, 0xaa, 0x4a));
    QFont font = Font(fonts.arabic, 10, QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(0xf4, 0xf0, 0xe0));
    // The box is raised 2 pixels, moving the centred glyph up.
    p.drawText(QRectF(0, -2, kFlagSize.width(), kFlagSize.height()), Qt::AlignCenter,
               QString::fromUtf8("ع"));
    p.end();
    return Palette(canvas);
}

}  // namespace tavrune::skin
