// The launcher's artwork, painted with QPainter: every picture of the skin.
#pragma once

#include <QImage>
#include <QString>

namespace tavrune::skin {

// Font families registered from files before painting.
struct Fonts {
    QString title;   // display serif for the logo and the big buttons' Latin captions
    QString ui;      // sans for the top-row captions
    QString label;   // the labels' face, "Inter Medium"
    QString arabic;  // a face with Arabic glyphs
};

enum class Look { Disabled, Normal, Hover };
enum class BigButton { Start, Start2, FullCheck };
enum class RoundIcon { Close, Minimise };

QImage RenderBackground(const Fonts& fonts);
QImage RenderBigButton(BigButton kind, Look look, const QString& caption, bool arabic,
                       const Fonts& fonts);
QImage RenderRoundButton(RoundIcon icon, bool hover);
QImage RenderNavButton(int width, const QString& caption, bool hover, const Fonts& fonts);

QImage RenderFileProgressBackground();
QImage RenderFileProgressBar();
QImage RenderFileProgressPeak();
QImage RenderTotalProgressBackground();
QImage RenderTotalProgressBar();

// The launcher's own icon (window icon, desktop launcher file).
QImage RenderAppIcon(const Fonts& fonts);

QImage RenderFlagEnglish();
QImage RenderFlagArabic(const Fonts& fonts);

}  // namespace tavrune::skin
