// A foreground form built from the real form description, with pictures of its own so that
// every test knows each pixel.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <map>
#include <memory>

#include "main_form.h"

namespace tavrune {

// A W x H picture of one colour.
inline QImage Solid(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

inline int MaskAt(const QImage& mask, int x, int y) { return mask.constScanLine(y)[x]; }

// The colour of the pack picture `id`: every big-button picture differs.
inline QColor PackColour(int id) { return QColor(id % 256, (id * 7) % 256, 255 - id % 256); }

inline std::map<std::int32_t, QImage> TestPack() {
    std::map<std::int32_t, QImage> images;
    images[-1] = Solid(1092, 704, QColor(60, 50, 40));
    for (int base : {0, 100}) {
        for (int id = base + 50; id <= base + 58; ++id) {
            const bool fullCheck = id - base <= 52;
            images[id] = Solid(fullCheck ? 150 : 200, 47, PackColour(id));
        }
    }
    return images;
}

class FormFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TMainForm>(TMainForm::Layer::Foreground);
        form->Pack.LoadFromImages(TestPack());
        // Opaque pictures of the form's sizes: the shape follows only what a test changes.
        for (QWidget* control : form->Controls()) {
            if (auto* button = qobject_cast<TImgBtn*>(control)) {
                const QImage picture = Solid(button->width(), button->height(), Qt::darkGray);
                button->SetUpPict(picture);
                button->SetDisPict(picture);
                button->SetPicture(picture);
            }
        }
        QImage picture;
        form->Pack.GetImage(-1, picture);
        form->background->setPixmap(QPixmap::fromImage(picture));
    }

    std::unique_ptr<TMainForm> form;
};

}  // namespace tavrune
