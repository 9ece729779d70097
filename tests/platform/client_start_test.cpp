/*
 * Checks how the launcher finds and starts the game client: ClientPath turns a backslash path into
 * a path under the launcher folder, StartClient runs it in a session of its own, IsLoadedModule
 * keeps the launcher and its libraries from being started, and ClientCommand picks between running
 * the file directly and running it through wine. The clients are small shell scripts that write a
 * record file next to themselves when they run. Because the client runs detached, each test polls
 * for that file with WaitForFile instead of waiting on a process. A fake wine script is put first
 * on PATH through ScopedEnv, and it records its arguments the same way.
 */
#include "tavrune/platform/client_start.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <fstream>
#include <sstream>

#include "loopback_server.h"
#include "test_helpers.h"

namespace tavrune {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WaitForFile;
using test::WriteFileWithMode;

// kExecutable is mode 0755; kReadOnly is mode 0600, with owner read and write and no execute bit.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::owner_write;

// A client that records where and how it runs into "started" next to itself: its working
// folder, its process id, its session id and its arguments.
constexpr std::string_view kRecordingClient = R"(#!/bin/sh
out="$(dirname "$0")/started"
{ pwd; echo "$$"; cut -d' ' -f6 /proc/$$/stat; echo "$@"; } > "$out.tmp" && mv "$out.tmp" "$out"
)";

// Stands in for wine: records its arguments into "wine-ran" next to itself.
constexpr std::string_view kFakeWine = R"(#!/bin/sh
out="$(dirname "$0")/wine-ran"
echo "$@" > "$out.tmp" && mv "$out.tmp" "$out"
)";

// The start of a Windows program (DOS header): not something Linux runs.
constexpr char kWindowsProgramBytes[] = "MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff";
// The length is the array size minus the terminating NUL, so the embedded zero bytes stay in the
// view and are written to the file.
constexpr std::string_view kWindowsProgram(kWindowsProgramBytes, sizeof kWindowsProgramBytes - 1);

// Splits on newlines. A final newline adds no empty entry, but an empty line does, so a record
// ending in a bare "echo" keeps its empty fourth line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Shows that a trailing slash on the folder is not doubled, and that one or two leading
// backslashes on the client path still give a path under the launcher folder.
TEST(ClientStart, ClientPathJoinsTheLauncherFolderAndTheBackslashPath) {
    EXPECT_EQ(ClientPath("/opt/Tavrune Varo", u"varo_system_en\\tr.exe"),
              fs::path("/opt/Tavrune Varo/varo_system_en/tr.exe"));
    EXPECT_EQ(ClientPath("/opt/Tavrune Varo/", u"tr.exe"), fs::path("/opt/Tavrune Varo/tr.exe"));
    // Always under the launcher's folder, as the concatenation of the two texts.
    EXPECT_EQ(ClientPath("/opt/game", u"\\client\\tr.exe"), fs::path("/opt/game/client/tr.exe"));
    EXPECT_EQ(ClientPath("/opt/game", u"\\\\client\\tr.exe"), fs::path("/opt/game/client/tr.exe"));
}

// Spaces in both folder names check that the path reaches the program as one argument and is not
// split into words.
TEST(ClientStart, RunsTheClientDetachedFromAFolderWithSpaces) {
    TempDir temp;
    const fs::path launcherDir = temp.Path() / "Tavrune Varo Games";
    const fs::path clientDir = launcherDir / "varo system en";
    fs::create_directories(clientDir);
    WriteFileWithMode(clientDir / "tr.exe", kRecordingClient, kExecutable);

    ASSERT_TRUE(StartClient(launcherDir, u"varo system en\\tr.exe"));

    ASSERT_TRUE(WaitForFile(clientDir / "started"));
    const auto record = Lines(ReadFile(clientDir / "started"));
    // The four lines are the working folder, the script's pid, field 6 of /proc/PID/stat (the
    // session id) and the argument list.
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(fs::path(record[0]), launcherDir);         // working folder: the launcher's
    // A process whose pid equals its session id is a session leader, so the client was started in
    // a new session.
    EXPECT_EQ(record[1], record[2]);                     // it leads a session of its own...
    EXPECT_NE(std::stol(record[2]), long(::getsid(0)));  // ...not the launcher's
    EXPECT_EQ(record[3], "");                            // no arguments
}

// Writes the client with mode 0640. Execute bits are expected only where a read bit is set, so the
// result is 0750.
TEST(ClientStart, AFetchedNativeClientWithoutExecutePermissionIsMadeExecutable) {
    // Files the update engine writes carry no execute bit.
    TempDir temp;
    const fs::path clientDir = temp.Path() / "client";
    fs::create_directories(clientDir);
    WriteFileWithMode(clientDir / "game", kRecordingClient, kReadOnly | fs::perms::group_read);

    ASSERT_TRUE(StartClient(temp.Path(), u"client\\game"));
    ASSERT_TRUE(WaitForFile(clientDir / "started"));
    const fs::perms now = fs::status(clientDir / "game").permissions();
    EXPECT_EQ(now & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(now & fs::perms::group_exec, fs::perms::group_exec);  // read there, so execute
    EXPECT_EQ(now & fs::perms::others_exec, fs::perms::none);       // not read: not executable

    // A file that is no program is left as it is.
    WriteFileWithMode(clientDir / "notes.txt", "just text\n", kReadOnly);
    // Plain text is not a program, so StartClient refuses it and leaves its 0600 mode untouched.
    EXPECT_FALSE(StartClient(temp.Path(), u"client\\notes.txt"));
    EXPECT_EQ(fs::status(clientDir / "notes.txt").permissions(), kReadOnly);
}

TEST(ClientStart, TheLauncherItselfAndLoadedLibrariesAreNotStarted) {
    // /proc/self/exe resolves to the running test binary, which plays the part of the launcher.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_TRUE(IsLoadedModule(self));
    EXPECT_FALSE(StartClient(self.parent_path(), self.filename().u16string()));

    // The same file under another name.
    TempDir temp;
    // A symlink under another name still points to the same mapped file, so it must be detected
    // too.
    fs::create_symlink(self, temp.Path() / "launcher.exe");
    EXPECT_TRUE(IsLoadedModule(temp.Path() / "launcher.exe"));
    EXPECT_FALSE(StartClient(temp.Path(), u"launcher.exe"));

    // A shared object mapped into this process (Qt Core's library).
    Dl_info info{};
    // dladdr on a Qt Core function gives the file of the shared object that holds it. canonical
    // resolves symlinks so the check sees the real file.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&QCoreApplication::applicationPid), &info), 0);
    const fs::path library = fs::canonical(info.dli_fname);
    EXPECT_TRUE(IsLoadedModule(library));
    EXPECT_FALSE(StartClient(library.parent_path(), library.filename().u16string()));

    WriteFileWithMode(temp.Path() / "tr.exe", kRecordingClient, kExecutable);
    // A fresh script that nothing has mapped is not a loaded module.
    EXPECT_FALSE(IsLoadedModule(temp.Path() / "tr.exe"));
}

TEST(ClientStart, AMissingClientIsNotStarted) {
    TempDir temp;
    EXPECT_FALSE(StartClient(temp.Path(), u"varo_system_en\\tr.exe"));
    // A folder at the client's path fails the same way as a missing file.
    fs::create_directories(temp.Path() / "varo_system_en" / "tr.exe");  // a folder, not a file
    EXPECT_FALSE(StartClient(temp.Path(), u"varo_system_en\\tr.exe"));
}

// The expected outcome of each WineCase.
enum class Runs { Directly, ThroughWine, Not };

struct WineCase {
    const char* name;
    std::string_view content;
    fs::perms mode;
    bool wineOnPath;
    Runs runs;
};

TEST(ClientStart, WindowsProgramsRunThroughWineWhenItIsThere) {
    // Windows bytes named .exe go through wine whatever their mode or the case of their extension.
    // A native script runs directly even when it is called .exe. Windows bytes without an .exe
    // name, or any .exe with no wine on PATH, are not started.
    const WineCase cases[] = {
        {"tr.exe", kWindowsProgram, kExecutable, true, Runs::ThroughWine},
        {"tr.exe", kWindowsProgram, kReadOnly, true, Runs::ThroughWine},
        {"TR.EXE", kWindowsProgram, kExecutable, true, Runs::ThroughWine},
        {"tr.exe", kRecordingClient, kReadOnly, true, Runs::Directly},  // fetched: made executable
        {"tr.exe", kRecordingClient, kExecutable, true, Runs::Directly},   // native program
        {"tr", kRecordingClient, kExecutable, true, Runs::Directly},
        {"tr.exe", kWindowsProgram, kExecutable, false, Runs::Not},  // no wine to run it
        {"tr", kWindowsProgram, kExecutable, true, Runs::Not},       // the system cannot run it
    };
    for (const WineCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.wineOnPath ? " with wine" : " without wine") +
                     " case " + std::to_string(&c - cases));
        TempDir temp;
        const fs::path wineDir = temp.Path() / "wine bin";
        fs::create_directories(wineDir);
        WriteFileWithMode(wineDir / "wine", kFakeWine, kExecutable);
        const fs::path clientDir = temp.Path() / "client";
        fs::create_directories(clientDir);
        const fs::path client = clientDir / c.name;
        WriteFileWithMode(client, c.content, c.mode);

        // PATH holds only the system folders. The wine folder, whose name contains a space, is put
        // first only when the case expects wine to be found.
        std::string path = "/usr/bin:/bin";
        if (c.wineOnPath) path = wineDir.string() + ":" + path;
        test::ScopedEnv pathVariable("PATH", path);

        // ClientCommand runs before StartClient. For the read-only native case it must therefore
        // choose direct execution while the file still has no execute bit.
        const std::vector<std::string> command = ClientCommand(client);
        const bool started = StartClient(temp.Path(), u"client\\" + client.filename().u16string());
        switch (c.runs) {
            case Runs::Directly:
                EXPECT_EQ(command, std::vector<std::string>{client.string()});
                EXPECT_TRUE(started);
                EXPECT_TRUE(WaitForFile(clientDir / "started"));
                EXPECT_FALSE(fs::exists(wineDir / "wine-ran"));
                break;
            case Runs::ThroughWine:
                EXPECT_EQ(command,
                          (std::vector<std::string>{(wineDir / "wine").string(), client.string()}));
                EXPECT_TRUE(started);
                ASSERT_TRUE(WaitForFile(wineDir / "wine-ran"));
                // The fake wine echoes its arguments, so the record shows the client path as its
                // only argument.
                EXPECT_EQ(ReadFile(wineDir / "wine-ran"), client.string() + "\n");
                break;
            case Runs::Not:
                // Neither record file may appear. This is checked right after StartClient returns
                // false.
                EXPECT_FALSE(started);
                EXPECT_FALSE(fs::exists(wineDir / "wine-ran"));
                EXPECT_FALSE(fs::exists(clientDir / "started"));
                break;
        }
    }
}

}  // namespace
}  // namespace tavrune
