/*
 * Composes review images from rendered pictures keyed by file name. RenderPreview paints one
 * PreviewScene onto a gradient desktop, placing each picture at its layout rectangle so the whole
 * window can be judged. RenderContactSheet stacks every picture except the background in one
 * column, each captioned with its name and size. Both look pictures up by name, and a missing name
 * yields QMap's default, a null QImage.
 */
#include "preview.h"

#include <QPainter>

#include "layout.h"

namespace tavrune::skin {

namespace {

constexpr int kMargin = 40;

void Place(QPainter& p, const QMap<QString, QImage>& pictures, const QString& name, QPoint at) {
    p.drawImage(at, pictures.value(name));
}

}  // namespace

QImage RenderPreview(const QMap<QString, QImage>& pictures, const PreviewScene& scene,
                     const Fonts& fonts) {
    // The window is framed by a kMargin border of desktop; the translate below makes every later
    // coordinate a window coordinate.
    QImage image(kWindowSize.width() + 2 * kMargin, kWindowSize.height() + 2 * kMargin,
                 QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient desktop(0, 0, image.width(), image.height());
    desktop.setColorAt(0, QColor(0x4a, 0x6a, 0x8e));
    desktop.setColorAt(1, QColor(0x16, 0x1c, 0x2a));
    p.fillRect(image.rect(), desktop);
    p.translate(kMargin, kMargin);

    Place(p, pictures, "background.png", {0, 0});
    Place(p, pictures, "total_progress_background.png", kTotalProgress.topLeft());
    // Crops the bar picture to the percentage: a 400-pixel bar at 37% shows its left 148 pixels.
    const int revealed = kTotalProgress.width() * scene.totalPercent / 100;
    p.drawImage(kTotalProgress.topLeft(), pictures.value("total_progress_bar.png"),
                QRect(0, 0, revealed, kTotalProgress.height()));
    auto link = [&](const QString& name, const QRect& rect) {
        // `hoveredLink` holds the base name, so "close" selects "close_hover.png" while every
        // other link uses its normal picture.
        const QString look = scene.hoveredLink == name ? "_hover.png" : "_normal.png";
        Place(p, pictures, name + look, rect.topLeft());
    };
    link("website", kWebsiteBtn);
    link("account", kAccountBtn);
    link("community", kDiscordBtn);
    link("shop", kShopBtn);
    link("minimise", kMinBtn);
    link("close", kCloseBtn);
    Place(p, pictures, scene.fullCheckPicture, kFullCheckBtn.topLeft());
    Place(p, pictures, scene.startPicture, kStartBtn.topLeft());
    Place(p, pictures, scene.start2Picture, kStartBtn2.topLeft());

    QFont label(fonts.label);
    label.setPixelSize(11);
    p.setFont(label);
    p.setPen(QColor(0x4a, 0x46, 0x52));
    p.drawText(kDownloadStatus, Qt::AlignLeft | Qt::AlignTop, scene.downloadStatus);
    p.drawText(kSpeedStatus, Qt::AlignRight | Qt::AlignTop, scene.speedStatus);
    p.drawText(kStatusLabel, Qt::AlignLeft | Qt::AlignTop, scene.status);
    p.end();
    return image;
}

QImage RenderContactSheet(const QMap<QString, QImage>& pictures, const Fonts& fonts) {
    const int columnWidth = 920, rowGap = 22;
    int height = 20;
    // Sizes the sheet with the same skip and row height as the drawing loop below; the two must
    // stay in step or rows run off the sheet.
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        if (it.key() == "background.png") continue;
        // Each row reserves twice the picture's height, at least 20, plus the gap, even for wide
        // pictures drawn at their own size.
        height += std::max(it.value().height() * 2, 20) + rowGap;
    }
    QImage sheet(columnWidth + 40, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&sheet);
    p.fillRect(sheet.rect(), QColor(0x2e, 0x2a, 0x33));
    QFont caption(fonts.label);
    caption.setPixelSize(12);
    p.setFont(caption);
    int y = 20;
    // QMap iterates in key order, so pictures appear sorted by file name.
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        if (it.key() == "background.png") continue;
        const QImage& picture = it.value();
        p.setPen(QColor(0xe0, 0xd8, 0xc8));
        p.drawText(
            QRect(20, y, 240, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1  %2x%3").arg(it.key()).arg(picture.width()).arg(picture.height()));
        // Shown at twice its size so that edges can be judged; wide bars at their own size.
        const int scale = picture.width() > 220 ? 1 : 2;
        p.drawImage(QRect(260, y, picture.width() * scale, picture.height() * scale), picture);
        y += std::max(picture.height() * 2, 20) + rowGap;
    }
    p.end();
    return sheet;
}

}  // namespace tavrune::skin
