/*
 * Writes a freedesktop launcher file onto the desktop, together with the icon it names.
 * CreateDesktopIcon checks the link name and the desktop folder, and has InstallIcon copy the
 * embedded icon out. It then builds the entry text with EscapeDesktopValue and QuoteExecArgument.
 * Both files reach disk through WriteFileAtomically: a temporary file beside the target is
 * written, flushed and renamed over it.
 */
#include "tavrune/platform/desktop_icon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <cerrno>
#include <string>

#include "tavrune/resources/launcher_resources.h"

namespace tavrune {

namespace {

constexpr const char* kIconFileName = "tavrune-launcher.png";

// A file descriptor, closed when it goes out of scope.
class FileHandle {
  public:
    // Takes ownership of fd; a negative value, as mkstemp returns on failure, is never closed.
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }
    // Clears fd_ before closing so the destructor cannot close the descriptor again, and reports
    // close's result so a failing close counts as a failed write.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const QByteArray& data) {
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may accept fewer bytes than asked; the loop advances by what was written and
        // retries a call interrupted by a signal.
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// Writes `data` to `path` through a temporary file in the same folder and a rename, so the
// desktop never sees a half-written file; a link at `path` is replaced, not followed.
bool WriteFileAtomically(const QString& path, const QByteArray& data, mode_t mode) {
    const std::string target = QFile::encodeName(path).toStdString();
    std::string temporary = target + ".XXXXXX";
    // mkstemp replaces the six X's in place with a unique suffix and creates the file for its
    // owner only, hence the fchmod to `mode`.
    FileHandle file(::mkstemp(temporary.data()));
    if (file.Get() < 0) return false;
    // The steps short-circuit in order: mode, content, fsync so the data is on disk before the
    // rename makes it visible, then close; any failure skips the rename.
    const bool written = ::fchmod(file.Get(), mode) == 0 && WriteAll(file.Get(), data) &&
                         ::fsync(file.Get()) == 0 && file.Close();
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

QString DefaultIconDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/icons/hicolor/256x256/apps");
}

QString WithoutTrailingSeparators(QString dir) {
    while (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
    return dir;
}

// Puts the launcher's embedded icon into `iconDir`; returns the icon file's path (also when
// the icon could not be written: the desktop then shows its generic icon).
QString InstallIcon(const QString& iconDir) {
    const QString iconPath = iconDir + u'/' + QLatin1String(kIconFileName);
    resources::InitLauncherResources();
    QFile icon(QString::fromLatin1(resources::kAppIcon));
    if (QDir().mkpath(iconDir) && icon.open(QIODevice::ReadOnly))
        WriteFileAtomically(iconPath, icon.readAll(), 0644);
    return iconPath;
}

}  // namespace

QString DesktopFileName(const QString& linkName) {
    // ".." or "a/b" would place the file outside the desktop folder.
    if (linkName.isEmpty() || linkName == u"." || linkName == u".." || linkName.contains(u'/') ||
        linkName.contains(QChar(u'\0')))
        return {};
    return linkName + QStringLiteral(".desktop");
}

QString EscapeDesktopValue(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'\\':
                escaped += QStringLiteral("\\\\");
                break;
            case u'\n':
                escaped += QStringLiteral("\\n");
                break;
            case u'\t':
                escaped += QStringLiteral("\\t");
                break;
            case u'\r':
                escaped += QStringLiteral("\\r");
                break;
            default:
                escaped += c;
        }
    }
    // A leading space would be taken for padding around "=".
    if (escaped.startsWith(u' ')) escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // `say "100%"` becomes `"say \"100%%\""`; EscapeDesktopValue then doubles each backslash
        // for the file.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';  // "%%" is a literal percent sign, not a field code
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

bool CreateDesktopIcon(const QString& targetPath, const QString& linkName,
                       const QString& workingDir, const QString& description,
                       const DesktopIconPlaces& places) {
    const QString fileName = DesktopFileName(linkName);
    if (fileName.isEmpty()) return false;
    const QString desktopDir =
        places.desktopDir.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
            : places.desktopDir;
    // The desktop folder must already exist; only the icon folder is created.
    if (desktopDir.isEmpty() || !QFileInfo(desktopDir).isDir()) return false;
    const QString iconPath =
        InstallIcon(places.iconDir.isEmpty() ? DefaultIconDir() : places.iconDir);

    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=") + EscapeDesktopValue(linkName) + u'\n';
    entry += QStringLiteral("Comment=") + EscapeDesktopValue(description) + u'\n';
    entry += QStringLiteral("Exec=") + EscapeDesktopValue(QuoteExecArgument(targetPath)) + u'\n';
    entry +=
        QStringLiteral("Path=") + EscapeDesktopValue(WithoutTrailingSeparators(workingDir)) + u'\n';
    entry += QStringLiteral("Icon=") + EscapeDesktopValue(iconPath) + u'\n';
    entry += QStringLiteral("Terminal=false\n");
    return WriteFileAtomically(desktopDir + u'/' + fileName, entry.toUtf8(), 0755);
}

}  // namespace tavrune
