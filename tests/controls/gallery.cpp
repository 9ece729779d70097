// Renders the progress bar and the image button in their states to PNG files for review:
//   controls_gallery <output folder>
// Each state goes to a file of its own; gallery.png puts them all on one sheet.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls/alprogressbar.h"
#include "controls/imgbtn.h"
#include "test_pictures.h"

namespace {

using tavrune::TALProgressBar;
using tavrune::TImgBtn;

// A diagonal gradient from the top-left to the bottom-right corner, filled over the whole picture
// so every pixel is opaque.
QImage Gradient(int width, int height, QColor from, QColor to) {
    QImage picture(width, height, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

QImage Glow(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    // The picture is cleared to transparent first, then the radial gradient fades from an opaque
    // centre to alpha 0 at half the width.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QRadialGradient glow(width / 2.0, height / 2.0, width / 2.0);
    glow.setColorAt(0, QColor(255, 255, 220, 255));
    glow.setColorAt(1, QColor(255, 200, 60, 0));
    painter.fillRect(picture.rect(), glow);
    return picture;
}

QImage Frame(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(230, 210, 160, 200), 2));
    // A 2-pixel pen centred on a rectangle inset by 1 keeps the whole stroke inside the picture.
    painter.drawRect(QRectF(1, 1, width - 2, height - 2));
    return picture;
}

// A rounded button face with a caption; alpha 0 outside the rounded shape.
QImage Face(int width, int height, QColor fill, const QString& caption, int glowShift = 0) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rounded shape is inset by 1 and antialiased, so its edges carry partial alpha; glowShift
    // lightens the top shade further so animation frames differ.
    path.addRoundedRect(QRectF(1, 1, width - 2, height - 2), 10, 10);
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0, fill.lighter(130 + glowShift));
    shade.setColorAt(1, fill.darker(140));
    painter.fillPath(path, shade);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(picture.rect(), Qt::AlignCenter, caption);
    return picture;
}

struct Shot {
    QString name;
    QImage image;
};

QImage Render(QWidget& control, QSize backdrop) {
    // A checkered backdrop makes the alpha of the button's pictures visible.
    QImage out(backdrop, QImage::Format_ARGB32);
    QPainter painter(&out);
    // 8-pixel squares alternate by ((x + y) / 8) % 2: (0, 0) and (8, 8) get the lighter grey, (8,
    // 0) and (0, 8) the darker.
    for (int y = 0; y < backdrop.height(); y += 8) {
        for (int x = 0; x < backdrop.width(); x += 8) {
            painter.fillRect(x, y, 8, 8,
                             ((x + y) / 8) % 2 ? QColor(70, 70, 80) : QColor(110, 110, 120));
        }
    }
    // The control is centred on the backdrop; DrawChildren without DrawWindowBackground leaves the
    // widget's window background out, so transparent parts of its pictures show the checks.
    control.render(&painter,
                   QPoint((backdrop.width() - control.width()) / 2,
                          (backdrop.height() - control.height()) / 2),
                   QRegion(), QWidget::DrawChildren);
    return out;
}

std::vector<Shot> ProgressBars() {
    std::vector<Shot> shots;
    struct Case {
        const char* name;
        TALProgressBar::TProgressDirection direction;
        qint64 position;
        bool vertical;
    };
    // Positions 0, 35, 100 and 150 show the empty, partial, full and past-Max states of the
    // default 0..100 range.
    const Case cases[] = {
        {"bar_ltr_0", TALProgressBar::pdLeftToRight, 0, false},
        {"bar_ltr_35", TALProgressBar::pdLeftToRight, 35, false},
        {"bar_ltr_100", TALProgressBar::pdLeftToRight, 100, false},
        {"bar_ltr_150", TALProgressBar::pdLeftToRight, 150, false},
        {"bar_rtl_50", TALProgressBar::pdRightToLeft, 50, false},
        {"bar_ttb_60", TALProgressBar::pdTopToBottom, 60, true},
        {"bar_btt_60", TALProgressBar::pdBottomToTop, 60, true},
    };
    for (const Case& c : cases) {
        TALProgressBar bar;
        // Vertical bars are 18 by 120 with a glow 18 wide and 15 tall; horizontal ones are 300 by
        // 18 with a 15 by 18 glow shifted one pixel left.
        const QSize size = c.vertical ? QSize(18, 120) : QSize(300, 18);
        bar.SetBackground(
            Gradient(size.width(), size.height(), QColor(30, 28, 40), QColor(60, 50, 70)));
        bar.SetBar(
            Gradient(size.width(), size.height(), QColor(180, 120, 20), QColor(250, 210, 90)));
        bar.SetPeak(c.vertical ? Glow(18, 15) : Glow(15, 18));
        bar.SetPeakX(c.vertical ? 0 : -1);
        bar.SetDecoration(Frame(size.width(), size.height()));
        bar.SetProgressDirection(c.direction);
        bar.SetPosition(c.position);
        // Each bar is rendered on a backdrop 20 pixels larger each way, a 10-pixel margin around
        // it.
        shots.push_back({QString::fromLatin1(c.name), Render(bar, size + QSize(20, 20))});
    }
    return shots;
}

std::vector<Shot> Buttons() {
    std::vector<Shot> shots;
    const QSize size(120, 40);
    TImgBtn button;
    button.setObjectName(QStringLiteral("GalleryBtn"));
    button.resize(size);
    button.SetAutoSize(true);
    button.SetUpPict(Face(size.width(), size.height(), QColor(40, 90, 160), QStringLiteral("Up")));
    button.SetOverPict(
        Face(size.width(), size.height(), QColor(60, 130, 210), QStringLiteral("Over")));
    button.SetDownPict(
        Face(size.width(), size.height(), QColor(20, 50, 100), QStringLiteral("Down")));
    button.SetDisPict(
        Face(size.width(), size.height(), QColor(90, 90, 90), QStringLiteral("Disabled")));
    // One tick before the first render makes the button show its Up picture.
    button.OnTimer();
    const QSize backdrop = size + QSize(20, 20);
    shots.push_back({QStringLiteral("button_up"), Render(button, backdrop)});
    // SetPicture switches the shown look directly, without pointer events.
    button.SetPicture(button.OverPict());
    shots.push_back({QStringLiteral("button_over"), Render(button, backdrop)});
    button.SetPicture(button.DownPict());
    shots.push_back({QStringLiteral("button_down"), Render(button, backdrop)});
    // Disabling shows the Dis picture at once.
    button.SetEnabled(false);
    shots.push_back({QStringLiteral("button_disabled"), Render(button, backdrop)});

    // An animated Up look: four frames stored as an XOR strip, decoded by the button.
    std::vector<QImage> frames;
    // Each frame differs in green and in the top shade; EncodeStrip stacks the four into the strip
    // the button decodes.
    for (int k = 0; k < 4; ++k) {
        frames.push_back(Face(size.width(), size.height(), QColor(40, 90 + 30 * k, 160),
                              QStringLiteral("Frame %1").arg(k), k * 15));
    }
    TImgBtn animated;
    animated.resize(size);
    // The frame count is set before the picture so that SetUpPict cuts the strip into four frames.
    animated.SetFramesCount(4);
    animated.SetUpPict(tavrune::testing_pictures::EncodeStrip(frames));
    for (int k = 0; k < 4; ++k) {
        // Each tick shows the frame at FrameIndex and then advances it, so the four renders show
        // frames 0 to 3 in turn.
        animated.OnTimer();
        shots.push_back({QStringLiteral("button_frame%1").arg(k), Render(animated, backdrop)});
    }
    return shots;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Exit code 2 means wrong usage; 1 means a folder or file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: controls_gallery <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    std::vector<Shot> shots = ProgressBars();
    for (Shot& shot : Buttons()) {
        shots.push_back(std::move(shot));
    }

    int sheetWidth = 0;
    int sheetHeight = 0;
    for (const Shot& shot : shots) {
        // Each row is a 140-pixel label column plus the picture; rows are stacked with 6 pixels
        // between them.
        sheetWidth = std::max(sheetWidth, shot.image.width() + 140);
        sheetHeight += shot.image.height() + 6;
    }
    QImage sheet(sheetWidth, sheetHeight, QImage::Format_ARGB32);
    sheet.fill(QColor(20, 20, 24));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    int y = 0;
    for (const Shot& shot : shots) {
        const QString path = folder.filePath(shot.name + QStringLiteral(".png"));
        // Each state is written to its own PNG before it is placed on the sheet; the first failure
        // stops with code 1.
        if (!shot.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        painter.drawText(QRect(4, y, 130, shot.image.height()), Qt::AlignVCenter, shot.name);
        painter.drawImage(140, y, shot.image);
        y += shot.image.height() + 6;
    }
    // The painter is ended before saving so all its drawing has reached the sheet.
    painter.end();
    const QString sheetPath = folder.filePath(QStringLiteral("gallery.png"));
    if (!sheet.save(sheetPath, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sheetPath));
        return 1;
    }
    std::printf("%zu pictures and gallery.png written to %s\n", shots.size(), argv[1]);
    return 0;
}
