// Replacing the launcher: the digest comparison, the fetch beside the running file, the
// refusals, and the script that swaps the files once the launcher has ended.

#include "tavrune/self_update.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tavrune/digest.h"
#include "update_fixture.h"

namespace tavrune {
namespace {

using test::RunResult;
using test::UpdateFixture;

// UpdateShLines puts every path and argument in single quotes and writes an embedded apostrophe as
// '\'' (close, escaped quote, reopen), so "a'b" becomes 'a'\''b'. The expected script checks the
// process up to 50 times, 0.1 s apart, which is about five seconds. It then kills the process if
// it is still alive and waits again. After that it deletes the old launcher, moves the .new copy
// onto newPath and marks it executable. It starts the launcher in the background with "./"
// prefixed and the arguments, and finally deletes itself.
TEST(UpdateScripts, ShellScriptQuotesEveryOutsideText) {
    UpdateScript script;
    script.processId = 4242;
    script.launcher = "/opt/my game/tavrune";
    script.newPath = "it's here/tavrune";
    script.renameNew = true;
    script.arguments = {"--base", "http://x/ y", "a'b"};
    script.script = "/opt/my game/update.sh";
    const std::vector<std::string> expected = {
        "#!/bin/sh",
        "n=0; while kill -0 4242 2>/dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n+1)); done",
        "kill -0 4242 2>/dev/null && kill 4242 2>/dev/null",
        "n=0; while kill -0 4242 2>/dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n+1)); done",
        "sleep 2",
        "rm -f -- '/opt/my game/tavrune'",
        "mv -f -- 'it'\\''s here/tavrune.new' 'it'\\''s here/tavrune'",
        "chmod +x -- 'it'\\''s here/tavrune'",
        "'./it'\\''s here/tavrune' '--base' 'http://x/ y' 'a'\\''b' &",
        "rm -f -- '/opt/my game/update.sh'",
    };
    EXPECT_EQ(UpdateShLines(script), expected);

    // With renameNew false the mv line is dropped, which leaves one line fewer. With no arguments
    // the start line ends straight in " &".
    script.renameNew = false;
    script.arguments.clear();
    const auto lines = UpdateShLines(script);
    ASSERT_EQ(lines.size(), expected.size() - 1);
    // Without the mv line, chmod moves up to index 6 and the start line to index 7.
    EXPECT_EQ(lines[6], "chmod +x -- 'it'\\''s here/tavrune'");
    EXPECT_EQ(lines[7], "'./it'\\''s here/tavrune' &");
}

// UpdateBatLines takes the process id, the launcher to delete, the name of the fetched copy and
// whether to rename. Names go in plain double quotes, and the ping to the loopback address serves
// as a pause before the delete.
TEST(UpdateScripts, BatchFileForWindows) {
    const std::vector<std::string> swap = {
        "@echo off",
        "chcp 65001",
        "taskkill /PID 77",
        "ping 127.0.0.1 -n 3 > nul",
        "del \"launcher.exe\"",
        "ren \"launcher.exe.new\" \"launcher.exe\"",
        "start \"\" \"launcher.exe\"",
        "del update.bat",
    };
    // With rename true the fetched .new copy is renamed onto the launcher name after the delete,
    // and that name is started.
    EXPECT_EQ(UpdateBatLines(77, "launcher.exe", "launcher.exe", true), swap);
    // Renamed by the user: the new copy was fetched as P; no rename line.
    const std::vector<std::string> renamed = {
        "@echo off",
        "chcp 65001",
        "taskkill /PID 77",
        "ping 127.0.0.1 -n 3 > nul",
        "del \"my launcher.exe\"",
        "start \"\" \"launcher.exe\"",
        "del update.bat",
    };
    EXPECT_EQ(UpdateBatLines(77, "my launcher.exe", "launcher.exe", false), renamed);
}

// Accepted paths are relative names below the working directory, and an apostrophe is allowed
// since the shell script escapes it. Rejected are the empty path, a "..", a rooted or drive path,
// a trailing backslash, line breaks, and the characters " % | * ? < >, which have meaning in the
// double-quoted batch lines.
TEST(UpdateScripts, UsableLauncherPaths) {
    struct Case {
        const char16_t* path;
        bool usable;
    } cases[] = {
        {u"launcher.exe", true},  {u"bin\\launcher", true},
        {u"it's mine", true},     {u"", false},
        {u"a\"b", false},         {u"50%", false},
        {u"a\nb", false},         {u"a\rb", false},
        {u"..\\launcher", false}, {u"\\launcher", false},
        {u"C:\\launcher", false}, {u"a|b", false},
        {u"a*b", false},          {u"a?b", false},
        {u"a<b>", false},         {u"bin\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUsableLauncherPath(c.path), c.usable);
}

// Each test starts with a runnable old launcher script inside the temporary working directory.
class SelfUpdate : public UpdateFixture {
  protected:
    std::filesystem::path launcher = dir.Path() / "launcher";
    void SetUp() override { test::WriteFile(launcher, "#!/bin/sh\necho old launcher\n"); }
};

// The served self copy is the local launcher's own content, so the digests agree. Nothing is
// requested alone, no .new or update.sh is written, and the run carries on to the ordinary files.
TEST_F(SelfUpdate, SameDigestFetchesAndWritesNothing) {
    server.SetSelf("launcher", test::ReadFile(launcher));
    server.Add("a.txt", "aaa");
    server.Start();
    const RunResult result = Run(0.0, false, launcher);
    EXPECT_EQ(result.outcome, RunOutcome::Fetched);  // the run went on to the files
    EXPECT_TRUE(server.SingleRequests().empty());
    EXPECT_FALSE(Exists("launcher.new"));
    EXPECT_FALSE(Exists("update.sh"));
    EXPECT_FALSE(sink.Now().quitRequested);
}

TEST_F(SelfUpdate, MismatchReportsAndKeepsTheLauncher) {
    test::ServedFile& self = server.SetSelf("launcher", "#!/bin/sh\necho new launcher\n");
    // The manifest digest no longer matches the served bytes, so the fetched copy fails the check
    // after download.
    self.hashHex = test::Md5Hex("what the manifest promised");
    server.Add("a.txt", "aaa");
    server.Start();
    const RunResult result = Run(0.0, false, launcher);
    EXPECT_EQ(result.outcome, RunOutcome::SelfUpdateFailed);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "Hashes mismatch!");
    EXPECT_EQ(sink.Messages()[0].caption, "launcher");
    // The run ends on status entry 3, whose text is checked on the next line.
    EXPECT_EQ(sink.Now().statusIndex, 3);
    EXPECT_EQ(sink.Now().status, "Could not update files");
    EXPECT_EQ(sink.StatusIndices(), (std::vector<int>{8, -4, -4, 3}));
    EXPECT_FALSE(Exists("update.sh"));
    EXPECT_EQ(Read("launcher"), "#!/bin/sh\necho old launcher\n");
    EXPECT_FALSE(Exists("a.txt"));  // no check, no download
    // After the failure the buttons are enabled and no quit is requested, so the old launcher
    // stays in charge.
    EXPECT_TRUE(sink.Now().buttonsEnabled);
    EXPECT_FALSE(sink.Now().quitRequested);
}

// An HTML error page served in place of the content counts as a failed fetch. Here the message
// text is the file name and the caption is "Unable to download...", the reverse of the mismatch
// case.
TEST_F(SelfUpdate, FailedFetchNamesTheFile) {
    server.SetSelf("launcher", "new").stream = "<html>404</html>";
    server.Start();
    const RunResult result = Run(0.0, false, launcher);
    EXPECT_EQ(result.outcome, RunOutcome::SelfUpdateFailed);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "launcher");
    EXPECT_EQ(sink.Messages()[0].caption, "Unable to download...");
    EXPECT_EQ(sink.Now().status, "Could not update files");
    EXPECT_FALSE(Exists("launcher.new"));
    // The failed fetch leaves no ".part-" temporary behind.
    EXPECT_TRUE(LeftOverTemporaries().empty());
}

// Each manifest self path fails the usable-path check: the XML entity yields a double quote, and
// the doubled backslash leaves an empty segment. Every round builds its own directory, server and
// sink, so no state carries between cases.
TEST_F(SelfUpdate, UnusablePathIsNeverFetched) {
    for (const char* path : {"..\\launcher", "launcher&quot;x", "50%", ".\\launcher",
                             "sub\\\\launcher"}) {
        test::TempDir runDir;
        test::WorkingDirectory inRun(runDir.Path());
        const std::filesystem::path runLauncher = runDir.Path() / "launcher";
        test::WriteFile(runLauncher, "#!/bin/sh\necho old launcher\n");
        test::UpdateServer local;
        local.SetManifest(std::string("<files><self path=\"") + path + "\" size=\"10\" hash=\"" +
                          test::Md5Hex("new") + "\" /></files>");
        local.Start();
        test::RecordingSink localSink;
        DownloadSettings settings = test::SettingsFor(local.BaseUrl(), localSink);
        settings.LauncherExe = runLauncher;
        double last = 0;
        TDownloaderThread thread(true, settings, last);
        thread.Start();
        thread.WaitFor();
        // The manifest lists only the self entry, so skipping it leaves the run up to date with no
        // request and no message.
        EXPECT_EQ(thread.Outcome(), RunOutcome::UpToDate) << path;
        EXPECT_TRUE(local.SingleRequests().empty()) << path;
        EXPECT_TRUE(localSink.Messages().empty()) << path;
    }
}

// A launcher started for another folder (the headless program with --dir) is not replaced:
// its successor would be fetched into the working directory and swapped in its own folder.
TEST_F(SelfUpdate, ALauncherOutsideTheWorkingDirectoryIsNotReplaced) {
    test::TempDir elsewhere;
    const std::filesystem::path outside = elsewhere.Path() / "launcher";
    test::WriteFile(outside, "#!/bin/sh\necho old launcher\n");
    server.SetSelf("launcher", "#!/bin/sh\necho new launcher\n");
    server.Add("a.txt", "aaa");
    server.Start();
    const RunResult result = Run(0.0, false, outside);
    EXPECT_EQ(result.outcome, RunOutcome::Fetched);  // the run goes on to the files
    EXPECT_TRUE(server.SingleRequests().empty());
    EXPECT_EQ(test::ReadFile(outside), "#!/bin/sh\necho old launcher\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() / "update.sh"));
    EXPECT_FALSE(Exists("launcher.new"));
}

// The whole swap, in a child process: the script ends that process, replaces the launcher
// with the fetched copy and starts it with the restart arguments.
TEST_F(SelfUpdate, ScriptSwapsTheLauncherAndStartsIt) {
    // The fast style forks the child straight from this process, so the child runs with the
    // fixture's temporary working directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The new launcher writes each argument it gets on its own line into started.txt, so the
    // restart arguments can be checked after the swap.
    const std::string newLauncher = "#!/bin/sh\nprintf '%s\\n' \"$@\" > started.txt\n";
    // The child exits 0 only if the run reports SelfUpdated and requests a quit, launcher.new and
    // update.sh exist, and a.txt was never fetched. The swap itself happens after the child has
    // ended.
    EXPECT_EXIT(
        {
            ::signal(SIGTERM, SIG_IGN);  // end on our own, with a code that tells the result
            server.SetSelf("launcher", newLauncher);
            server.Add("a.txt", "aaa");
            server.Start();
            const RunResult result = Run(0.0, false, launcher, {"--headless", "it's a test"});
            const bool written = Read("launcher.new") == newLauncher && Exists("update.sh");
            std::_Exit(result.outcome == RunOutcome::SelfUpdated && sink.Now().quitRequested &&
                               written && !Exists("a.txt")
                           ? 0
                           : 3);
        },
        testing::ExitedWithCode(0), "");

    const auto started = dir.Path() / "started.txt";
    // The loop polls up to 100 times, 100 ms apart (about ten seconds), until started.txt exists
    // and update.sh is gone. The script deletes itself as its last line.
    for (int i = 0; i < 100 && !(std::filesystem::exists(started) && !Exists("update.sh")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(std::filesystem::exists(started));
    // "it's a test" arrives as one argument with its apostrophe intact, so the quoting held
    // through the shell.
    EXPECT_EQ(test::ReadFile(started), "--headless\nit's a test\n");
    EXPECT_EQ(Read("launcher"), newLauncher);
    EXPECT_FALSE(Exists("launcher.new"));
    EXPECT_FALSE(Exists("update.sh"));
    struct stat info {};
    ASSERT_EQ(::stat(launcher.c_str(), &info), 0);
    // The chmod line left the owner execute bit set on the swapped-in launcher.
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
}

}  // namespace
}  // namespace tavrune
