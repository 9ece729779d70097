/*
 * Registers fonts embedded as executable resources with Qt's font database, walking the string
 * table's entries at ids 0, 100, 200 and loading the resource named before each entry's bar. Each
 * failing step is reported by name to the caller's handler, and registration stops there.
 */
#include "font_registration.h"

#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <cstdlib>

#include "launcher_resources.h"

namespace tavrune {

void ReportFontFailureAndExit(const QString& step) {
    // The step's name is the box's title and "Failure" its text; _Exit then ends the process
    // without running destructors or atexit handlers.
    QMessageBox box(QMessageBox::Critical, step, QStringLiteral("Failure"), QMessageBox::Ok);
    box.exec();
    std::_Exit(1);
}

std::string FontResourceName(const std::string& entry) {
    const auto bar = entry.find('|');
    return bar == std::string::npos ? std::string() : entry.substr(0, bar);
}

std::string FontFaceName(const std::string& entry) {
    const auto bar = entry.find('|');
    return bar == std::string::npos ? entry : entry.substr(bar + 1);
}

bool LoadFontResource(const QString& resourceName, const FontFailureHandler& onFailure) {
    // An entry without a bar yields an empty name, which FindRcDataResource rejects, so such an
    // entry fails at "FindResource".
    const QString path = FindRcDataResource(resourceName);
    if (path.isEmpty()) {
        onFailure(QStringLiteral("FindResource"));
        return false;
    }
    QFile resource(path);
    if (!resource.open(QIODevice::ReadOnly)) {
        onFailure(QStringLiteral("LoadResource"));
        return false;
    }
    const QByteArray data = resource.readAll();
    // addApplicationFontFromData returns a negative id when Qt cannot use the data as a font.
    if (data.isEmpty() || QFontDatabase::addApplicationFontFromData(data) < 0) {
        onFailure(QStringLiteral("AddFontMemResourceEx"));
        return false;
    }
    return true;
}

void RegisterEmbeddedFonts(const StringTable& table, const FontFailureHandler& onFailure) {
    for (int id = 0;; id += 100) {
        const auto entry = table.find(id);
        if (entry == table.end() || entry->second.empty()) return;
        if (!LoadFontResource(QString::fromStdString(FontResourceName(entry->second)), onFailure)) {
            return;
        }
    }
}

}  // namespace tavrune
