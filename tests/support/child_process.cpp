/*
 * Runs test programs as child processes with fork and execv and collects their output through
 * pipes. StartProcess does the fork and the descriptor wiring; RunProcess builds on it and reads
 * stdout and stderr separately until both pipes close, while WaitForExit only waits.
 * BackgroundProcess keeps a child running with both streams merged into one pipe and buffers what
 * it reads in collected_, which WaitForLine scans from scanned_ onward and Output returns whole.
 * Exit statuses pass through ExitStatus, so a child ended by a signal reads as 128 plus the signal
 * number.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tavrune::test {

namespace {

// Follows the shell convention: a child ended by SIGKILL (9) gives 137.
int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv, int outFd, int errFd,
                 const std::filesystem::path& workingDir) {
    // Everything the child needs is ready before fork: it must not allocate.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The pipes carry O_CLOEXEC, so only the dup2 copies on descriptors 0 to 2 survive execv; dup2
    // clears that flag on the copies.
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        // The folder change happens in the child only, leaving the test's own working folder
        // alone; _exit skips atexit handlers and stdio buffers copied from the parent. execv does
        // not search PATH, so argv[0] must be a path.
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Polls every 5 ms rather than blocking, so the deadline can be enforced; after the deadline it
// sends SIGKILL and then waits without limit, which returns once the kill takes effect.
int WaitForExit(int pid, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ExitStatus(status);
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingDir, int timeoutSeconds) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The parent must close its write ends, or read would never see end of file, because the
    // parent itself would still hold a writer.
    const pid_t pid = StartProcess(argv, outPipe[1], errPipe[1], workingDir);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ProcessResult result;
    // The child is reaped as soon as it ends, even while programs it started keep the
    // pipes open: a script that waits for its parent to go must not see a zombie.
    int status = 0;
    bool reaped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    // The loop ends when both pipes report end of file, which needs every process holding a write
    // end, grandchildren included, to close it.
    while (open > 0) {
        if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            if (!reaped) ::kill(pid, SIGKILL);
            killed = true;
            break;  // whatever still holds the pipes is not waited for
        }
        // The 200 ms bound makes the loop recheck the child and the deadline even when no output
        // arrives; a poll error ends reading.
        if (::poll(fds, 2, 200) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is accepted too, since a closed writer can be reported without POLLIN; that
            // read returns 0, and the pipe is marked with fd -1, which poll then skips.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0) ::close(fds[i].fd);
    }
    // After a time-out kill, or when the pipes closed before the child ended, this blocking wait
    // collects its status.
    if (!reaped) ::waitpid(pid, &status, 0);
    result.exitCode = ExitStatus(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Standard output and error share one pipe, so their text is interleaved in the order it was
    // written.
    pid_ = StartProcess(argv, pipeFds[1], pipeFds[1]);
    ::close(pipeFds[1]);
    output_ = pipeFds[0];
}

BackgroundProcess::~BackgroundProcess() {
    Stop();
    if (output_ >= 0) ::close(output_);
}

// Does at most one read per call; a read of 0 or an error counts as end of output, after which
// every call returns at once.
void BackgroundProcess::ReadAvailable(int timeoutMs) {
    if (output_ < 0) return;
    pollfd fd = {output_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) return;
    char buffer[65536];
    const ssize_t n = ::read(output_, buffer, sizeof(buffer));
    if (n > 0) {
        collected_.append(buffer, static_cast<std::size_t>(n));
    } else {
        ::close(output_);
        output_ = -1;
    }
}

// scanned_ marks the end of the last line returned, so each call looks only at later output and
// never returns a line twice. For example, with collected_ "a\nready 8080\n" and text "ready", the
// match is at 2 and the line runs to the newline at 12, giving "ready 8080" and scanned_ 13.
std::string BackgroundProcess::WaitForLine(const std::string& text, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto found = collected_.find(text, scanned_);
        if (found != std::string::npos) {
            const auto start = collected_.rfind('\n', found);
            const auto begin = start == std::string::npos ? 0 : start + 1;
            const auto end = collected_.find('\n', found);
            // A match in a line not yet ended by '\n' is left for a later pass, once the rest has
            // arrived.
            if (end != std::string::npos) {
                scanned_ = end + 1;
                return collected_.substr(begin, end - begin);
            }
        }
        // Once output has ended, no more text can come, so waiting longer is pointless.
        if (output_ < 0) break;
        ReadAvailable(100);
    }
    return "";
}

// Drains without waiting until a read brings nothing new; the result still includes lines already
// returned by WaitForLine.
std::string BackgroundProcess::Output() {
    ReadAvailable(0);
    while (output_ >= 0) {
        const std::size_t before = collected_.size();
        ReadAvailable(0);
        if (collected_.size() == before) break;
    }
    return collected_;
}

int BackgroundProcess::Stop() {
    // pid_ becomes -1 after the first stop, so the destructor's call after an explicit Stop
    // returns -1 without sending a signal.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Up to 50 rounds, each waiting up to 100 ms for output, so about five seconds at most;
    // reading meanwhile keeps the child from blocking on a full pipe while it shuts down.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            Output();
            return ExitStatus(status);
        }
        ReadAvailable(100);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // The real status is not read here; the value reports the SIGKILL.
    return 128 + SIGKILL;
}

}  // namespace tavrune::test
