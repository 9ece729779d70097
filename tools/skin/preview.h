// Composite pictures of the whole window for review: the layout with its controls in place.
#pragma once

#include <QImage>
#include <QMap>
#include <QString>

#include "skin_art.h"

namespace tavrune::skin {

// One moment of the window: which pictures the controls show and what the labels say.
struct PreviewScene {
    QString startPicture, start2Picture, fullCheckPicture;  // file names of the rendered set
    QString hoveredLink;                                    // "" or a link picture's name
    int totalPercent = 0;
    QString downloadStatus, speedStatus, status;
};

// `pictures` maps file names to the rendered images.
QImage RenderPreview(const QMap<QString, QImage>& pictures, const PreviewScene& scene,
                     const Fonts& fonts);

// Every picture of the skin on one sheet, each with its file name.
QImage RenderContactSheet(const QMap<QString, QImage>& pictures, const Fonts& fonts);

}  // namespace tavrune::skin
