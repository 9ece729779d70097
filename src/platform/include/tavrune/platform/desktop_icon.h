// The launcher's shortcut on the user's desktop: a freedesktop launcher file.
#pragma once

#include <QtCore/QString>

namespace tavrune {

// Where the launcher file and its icon go. Empty members mean the user's own places.
struct DesktopIconPlaces {
    QString desktopDir;  // default: QStandardPaths::DesktopLocation (not created when missing)
    QString iconDir;     // default: <XDG data home>/icons/hicolor/256x256/apps (created)
};

// The launcher file's name for a link name: "<linkName>.desktop", or empty when the name
// cannot be a file name of its own (empty, ".", "..", holding "/" or a NUL character).
QString DesktopFileName(const QString& linkName);

// Writes "<desktop>/<linkName>.desktop" (atomically, replacing an earlier one, mode 0755):
// Type=Application, Name=linkName, Exec=the quoted targetPath, Path=workingDir (trailing
// separators dropped), Icon=the launcher's icon written as tavrune-launcher.png into the
// icon folder, Comment=description. Nothing is written when DesktopFileName(linkName) is
// empty. False when nothing was written; the window ignores the result.
bool CreateDesktopIcon(const QString& targetPath, const QString& linkName,
                       const QString& workingDir, const QString& description,
                       const DesktopIconPlaces& places = {});

// The parts of the launcher file, exposed for tests.
// A value escaped by the Desktop Entry rules for strings (\\, \n, \t, \r).
QString EscapeDesktopValue(const QString& value);
// One Exec argument: always quoted, with the quoting and "%" rules of the Exec key applied
// (before the string escaping of EscapeDesktopValue).
QString QuoteExecArgument(const QString& argument);

}  // namespace tavrune
