// Replacing the running launcher with the server's copy: fetched beside it as ".new", checked
// by its digest, swapped in by a script once the launcher has ended.

#include "tavrune/self_update.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tavrune/clock.h"
#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/errors.h"
#include "tavrune/fetch_paths.h"
#include "tavrune/file_io.h"
#include "tavrune/text_convert.h"

extern char** environ;

namespace tavrune {
namespace {

constexpr int kStatusFailed = 3;
constexpr int kEntryDownloading = 4;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

void WriteScript(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700));
    if (!fd.Valid()) throw FileCreateError(path.string(), errno);
    if (WriteAll(fd.Get(), text.data(), text.size()) != text.size()) {
        throw EngineError("Cannot write file \"" + path.string() + "\". " + std::strerror(errno));
    }
}

}  // namespace

bool IsUsableLauncherPath(std::u16string_view path) {
    if (!IsSafeRelativePath(path)) return false;
    // "." or empty parts would spell the running launcher's name otherwise, and the ".new"
    // rule, which compares names, would then write over the running program.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::u16string_view part = path.substr(start, end - start);
        if (part.empty() || part == u".") return false;
        start = end + 1;
    }
    for (char16_t c : path) {
        if (c < 0x20 || c == 0x7F || c == u'"' || c == u'%' || c == u'<' || c == u'>' ||
            c == u':' || c == u'|' || c == u'?' || c == u'*') {
            return false;
        }
    }
    return !IsSeparator(path.back());
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<std::string> UpdateShLines(const UpdateScript& s) {
    const std::string pid = std::to_string(s.processId);
    const std::string wait = "n=0; while kill -0 " + pid +
                             " 2>/dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n+1)); done";
    const std::string newPath = ShellQuote(s.newPath);
    std::string start = ShellQuote(s.newPath.starts_with('/') ? s.newPath : "./" + s.newPath);
    for (const std::string& argument : s.arguments) start += " " + ShellQuote(argument);
    std::vector<std::string> lines = {
        "#!/bin/sh",
        // The launcher is ending by itself: give it a moment to finish cleanly, then make
        // sure it has gone before its file is replaced.
        wait,
        "kill -0 " + pid + " 2>/dev/null && kill " + pid + " 2>/dev/null",
        wait,
        "sleep 2",
        "rm -f -- " + ShellQuote(s.launcher.string()),
    };
    if (s.renameNew) lines.push_back("mv -f -- " + ShellQuote(s.newPath + ".new") + " " + newPath);
    lines.push_back("chmod +x -- " + newPath);
    lines.push_back(start + " &");
    lines.push_back("rm -f -- " + ShellQuote(s.script.string()));
    return lines;
}

std::vector<std::string> UpdateBatLines(std::uint64_t processId, std::string_view launcherName,
                                        std::string_view newPath, bool renameNew) {
    const std::string p(newPath);
    std::vector<std::string> lines = {
        "@echo off",
        "chcp 65001",
        "taskkill /PID " + std::to_string(processId),
        "ping 127.0.0.1 -n 3 > nul",
        "del \"" + std::string(launcherName) + "\"",
    };
    if (renameNew) lines.push_back("ren \"" + p + ".new\" \"" + p + "\"");
    lines.push_back("start \"\" \"" + p + "\"");
    lines.push_back("del update.bat");
    return lines;
}

bool StartDetachedScript(const std::filesystem::path& script) {
    // A session of its own, default signal handling, and none of the launcher's descriptors
    // beyond the standard three: the script outlives the launcher.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string shell = "/bin/sh";
    std::string scriptPath = script.string();
    char* argv[] = {shell.data(), scriptPath.data(), nullptr};
    pid_t child = 0;
    const int result = posix_spawn(&child, shell.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

int TDownloaderThread::SelfUpdate(const File& own) {
    // An own entry that could name a file outside the folder, or break out of the script's
    // quoting, is never used; neither is a launcher whose executable is unknown.
    if (!IsUsableLauncherPath(own.path) || LauncherExe.empty()) return 0;
    // The new copy is fetched relative to the working directory and swapped in the launcher's
    // folder: a launcher started for another folder (the headless one with --dir) is not
    // replaced, rather than deleted with its successor left elsewhere.
    std::error_code sameFolder;
    if (!std::filesystem::equivalent(LauncherExe.parent_path(), std::filesystem::current_path(),
                                     sameFolder)) {
        return 0;
    }

    // 1.
    Md5Digest running{};
    if (ComputeFileDigest(LauncherExe, running, &Sink) && running == own.hash) return 0;

    // 2.
    const std::string p = ToUtf8(own.path);
    Sink.SetStatusIndex(-kEntryDownloading);
    Pending.SetStatusText(UiText::Entry(kEntryDownloading, p));
    ApplyDisplay();

    // 3-4.
    std::vector<File> list = {own, File{}};
    FetchList = &list;
    CurrentIndex = 0;
    Current = &list[0];
    Total = own.size > 0 ? static_cast<std::uint64_t>(own.size) : 0;
    Received = 0;
    Url = SingleFileAddress(BaseUrl, own.path, Sink);
    CURL* handle = Curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TDownloaderThread::OnPackedChunk);
    SetTlsOptions(handle, Tls());
    MarkTime = PerformanceCounter();
    const CURLcode performed = curl_easy_perform(handle);
    // A reply that ended before the launcher's stream did has not delivered it.
    const CURLcode result = performed == CURLE_OK && CurrentIndex == 0 ? CURLE_PARTIAL_FILE : performed;
    const bool fromNewName = !LauncherFileName.empty() && own.path == FromUtf8(LauncherFileName);
    CloseFile();
    FetchList = nullptr;
    Current = nullptr;

    // 5.
    if (result != CURLE_OK) {
        Sink.SetStatusIndex(kStatusFailed);
        Sink.ShowMessage(UiText::Literal(p), UiText::Literal("Unable to download..."),
                         MessageIcon::Error);
        Pending.SetStatusText(UiText::Entry(kStatusFailed));
        ApplyDisplay();
        return -1;
    }
    // 6.
    std::filesystem::path written = ToFileSystemPath(own.path);
    if (fromNewName) written += ".new";
    Md5Digest fetched{};
    if (!ComputeFileDigest(written, fetched, &Sink) || fetched != own.hash) {
        Sink.SetStatusIndex(kStatusFailed);
        Pending.SetStatusText(UiText::Entry(kStatusFailed));
        ApplyDisplay();
        return -1;
    }

    // 7.
    Curl.reset();
    const std::filesystem::path folder = LauncherExe.parent_path();
    std::filesystem::path newFile = folder / ToFileSystemPath(own.path);
    newFile += ".new";
    struct stat info {};
    UpdateScript script;
    script.processId = static_cast<std::uint64_t>(::getpid());
    script.launcher = LauncherExe;
    script.newPath = ToFileSystemPath(own.path).string();
    script.renameNew = ::stat(newFile.c_str(), &info) == 0;
    script.arguments = RestartArguments;
    script.script = folder / "update.sh";
    WriteScript(script.script, UpdateShLines(script));
    StartDetachedScript(script.script);  // whether it started is not checked: we end anyway
    Sink.RequestQuit();
    return 1;
}

}  // namespace tavrune
