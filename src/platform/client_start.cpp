#include "tavrune/platform/client_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QString>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace tavrune {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool StatPath(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

bool EndsWithExe(const std::filesystem::path& path) {
    const QString name = QString::fromStdString(path.filename().string());
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

// A file the kernel can run itself: ELF, or a script with an interpreter line.
bool HasNativeProgramMagic(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> magic{};
    in.read(magic.data(), magic.size());
    const auto got = in.gcount();
    if (got >= 4 && magic[0] == '\x7f' && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
        return true;
    return got >= 2 && magic[0] == '#' && magic[1] == '!';
}

// Files that the update engine writes carry no execute permission (the manifest has no such
// flag), so a native client fetched by the launcher is made executable before it is started:
// execute is added wherever read is granted.
void MakeNativeProgramExecutable(const std::filesystem::path& path, const struct stat& info) {
    if (::access(path.c_str(), X_OK) == 0 || !HasNativeProgramMagic(path)) return;
    const mode_t readable = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    ::chmod(path.c_str(), (info.st_mode & 07777) | (readable >> 2));
}

std::filesystem::path FindOnPath(std::string_view program) {
    const char* pathVariable = std::getenv("PATH");
    if (pathVariable == nullptr) return {};
    std::string_view rest(pathVariable);
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // An empty entry is the working directory: never searched for a program we start.
        if (!dir.empty()) {
            std::filesystem::path candidate = std::filesystem::path(dir) / program;
            struct stat info {};
            if (StatPath(candidate.string(), info) && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawnattr_t* Attributes() { return &attributes_; }
    posix_spawn_file_actions_t* Actions() { return &actions_; }

  private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

bool SpawnDetached(const std::vector<std::string>& command,
                   const std::filesystem::path& workingDir) {
    SpawnSetup setup;
    // A session of its own: the client is no longer tied to the launcher's terminal or
    // process group, and it keeps running when the launcher ends. Signals start as default.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(setup.Attributes(), &none);
    ::posix_spawnattr_setsigdefault(setup.Attributes(), &all);
    ::posix_spawnattr_setflags(setup.Attributes(),
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawn_file_actions_addopen(setup.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addchdir_np(setup.Actions(), workingDir.c_str());

    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), environ) !=
        0)
        return false;
    // Collect its exit status whenever it ends, so it never lingers as a zombie while the
    // launcher still runs.
    try {
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the client runs all the same, its status is collected at exit.
    }
    return true;
}

}  // namespace

std::filesystem::path ClientPath(const std::filesystem::path& launcherDir,
                                 std::u16string_view clientExe) {
    std::string relative = QString::fromUtf16(clientExe.data(), qsizetype(clientExe.size()))
                               .replace(QLatin1Char('\\'), QLatin1Char('/'))
                               .toStdString();
    std::string path = launcherDir.string();
    if (path.empty() || path.back() != '/') path += '/';
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return std::filesystem::path(path + relative);
}

bool IsLoadedModule(const std::filesystem::path& path) {
    struct stat target {};
    if (!StatPath(path.string(), target)) return false;
    struct stat own {};
    if (StatPath("/proc/self/exe", own) && SameFile(own, target)) return true;

    // Lines: address perms offset dev inode [pathname]; the pathname starts at the first "/".
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string previous;
    while (std::getline(maps, line)) {
        const auto slash = line.find(" /");
        if (slash == std::string::npos) continue;
        std::string mapped = line.substr(slash + 1);
        if (mapped == previous) continue;
        previous = mapped;
        struct stat info {};
        if (StatPath(mapped, info) && SameFile(info, target)) return true;
    }
    return false;
}

std::vector<std::string> ClientCommand(const std::filesystem::path& client) {
    // A native program runs itself (StartClient makes a fetched one executable first).
    if (!EndsWithExe(client) || HasNativeProgramMagic(client)) return {client.string()};
    std::filesystem::path wine = FindOnPath("wine");
    if (wine.empty()) return {};
    return {wine.string(), client.string()};
}

bool StartClient(const std::filesystem::path& launcherDir, std::u16string_view clientExe) {
    const std::filesystem::path client = ClientPath(launcherDir, clientExe);
    if (IsLoadedModule(client)) return false;
    struct stat info {};
    if (!StatPath(client.string(), info) || !S_ISREG(info.st_mode)) return false;
    MakeNativeProgramExecutable(client, info);
    const std::vector<std::string> command = ClientCommand(client);
    if (command.empty()) return false;
    // Started from the launcher's folder, as the launcher itself runs: the client finds its
    // files relative to it.
    return SpawnDetached(command, launcherDir);
}

}  // namespace tavrune
