/*
 * Derives the launcher window's shapes from pictures and controls. Pixel tests become one-row runs
 * that build regions of see-through or white pixels, and image-button pictures are cut out of the
 * foreground's control rectangles. Other tagged controls are painted white into a grayscale drag
 * mask, and the background picture is premultiplied for per-pixel alpha. On X11 it also asks the
 * display whether a compositing manager owns the screen's selection.
 */
#include "window_shape.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/imgbtn.h"

namespace tavrune {
namespace {

// Rows of `image` turned into a region of the runs of pixels that `take` accepts.
// The runs are one row high, sorted and never abutting, as QRegion::setRects requires.
template <typename Predicate>
QRegion RunsWhere(const QImage& image, QPoint at, Predicate take) {
    // Runs are emitted row by row and left to right, which is the banded order setRects needs. For
    // example, alphas 0,255,255,0,255 on row 0 with `at` (10,20) give the rects (11,20,2,1) and
    // (14,20,1,1).
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            if (!take(row[x], x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && take(row[x], x, y)) ++x;
            runs.emplace_back(at.x() + start, at.y() + y, x - start, 1);
        }
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

int TagOf(const QWidget* control) { return control->property("Tag").toInt(); }

}  // namespace

QImage PremultiplyAlpha(const QImage& picture) {
    // Converting first gives a picture without alpha an alpha of 255, so its colours come out
    // unchanged.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            // For example, colour 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255
            // keeps the colour, and alpha 0 makes it 0.
            const auto scale = [a](int colour) { return (colour * a + 127) / 255; };
            out[x] = qRgba(scale(qRed(in[x])), scale(qGreen(in[x])), scale(qBlue(in[x])), a);
        }
    }
    return result;
}

QRegion NonTransparentRegion(const QImage& picture, QPoint at) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    return RunsWhere(argb, at, [](QRgb pixel, int, int) { return qAlpha(pixel) != 0; });
}

QRegion TransparentRegion(const QImage& picture, QPoint at) {
    // Without an alpha channel no pixel can be transparent, so the scan is skipped.
    if (!picture.hasAlphaChannel()) return {};
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    return RunsWhere(argb, at, [](QRgb pixel, int, int) { return qAlpha(pixel) == 0; });
}

QRegion WhitePixels(const QImage& rendered, const QRegion& within) {
    const QImage rgb = rendered.convertToFormat(QImage::Format_RGB32);
    // RGB32 keeps 0xFF in the top byte, so only the low 24 colour bits are compared. The runs are
    // at the image's origin and are then clipped to `within`.
    return RunsWhere(rgb, {}, [](QRgb pixel, int, int) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }) &
           within;
}

QRegion ForegroundRegion(const std::vector<QWidget*>& controls, const QWidget* panel,
                         const QWidget* background) {
    QRegion region(panel->geometry());
    for (const QWidget* control : controls) {
        if (control->isHidden() || control == background) continue;
        region += control->geometry();
        if (const auto* button = qobject_cast<const TImgBtn*>(control)) {
            // Exclusive-or with each transparent pixel; controls do not overlap, so this cuts
            // exactly those pixels out again.
            region ^= TransparentRegion(button->Picture(), button->pos());
        }
    }
    return region;
}

QImage BuildHitMask(const std::vector<QWidget*>& controls, QSize size) {
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    for (const QWidget* control : controls) {
        // Image buttons, hidden controls and controls whose Tag is 0 or unset stay black, because
        // an unset property reads as 0.
        if (control->isHidden() || TagOf(control) == 0 || qobject_cast<const TImgBtn*>(control)) {
            continue;
        }
        // Clipping to the mask keeps the row writes inside it. A control wholly outside gives an
        // empty rectangle, and then the loop does not run.
        const QRect area = control->geometry().intersected(mask.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            std::fill_n(mask.scanLine(y) + area.left(), area.width(), 0xFF);
        }
    }
    return mask;
}

bool CompositingManagerRunning() {
    // Platforms other than X11 are treated as composited.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    // A connection of our own: the question is asked once, at start.
    int screen = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screen), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const auto atomCookie =
        xcb_intern_atom(connection.get(), 1, static_cast<uint16_t>(name.size()), name.c_str());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(), atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;  // nobody ever claimed it
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(
            connection.get(), xcb_get_selection_owner(connection.get(), atom->atom), nullptr),
        &std::free);
    // A compositing manager counts as running only while some client owns the selection.
    return owner && owner->owner != XCB_NONE;
}

}  // namespace tavrune
