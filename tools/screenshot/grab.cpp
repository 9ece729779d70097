// tavrune-screen-grab: writes what the X display shows (the whole screen, or a rectangle of it)
// to a PNG file. Used by screenshot.sh, which runs the launcher under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);
    if (args.size() != 1 && args.size() != 5) {
        std::fprintf(stderr, "Usage: tavrune-screen-grab OUT.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "tavrune-screen-grab: no screen\n");
        return 1;
    }
    int x = 0, y = 0, width = -1, height = -1;
    if (args.size() == 5) {
        x = args[1].toInt();
        y = args[2].toInt();
        width = args[3].toInt();
        height = args[4].toInt();
    }
    // Window 0 is the root window: the screen as composited, every window included.
    const QPixmap shot = screen->grabWindow(0, x, y, width, height);
    if (shot.isNull() || !shot.save(args[0], "PNG")) {
        std::fprintf(stderr, "tavrune-screen-grab: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
