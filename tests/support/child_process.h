#pragma once
// Runs a program as a real child process and collects its output.

#include <filesystem>
#include <string>
#include <vector>

namespace tavrune::test {

struct ProcessResult {
    int exitCode = -1;  // the exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] is the program's path) in `workingDir` (when not empty) with
// standard input closed, and waits for it. `timeoutSeconds` kills it when it runs longer.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingDir = {}, int timeoutSeconds = 120);

// Starts `argv` with standard input on /dev/null and standard output and error on the given
// descriptors, in `workingDir` when not empty; returns its process id. A program that cannot
// be started ends with exit status 127 (126 when the folder cannot be entered).
int StartProcess(const std::vector<std::string>& argv, int outFd, int errFd,
                 const std::filesystem::path& workingDir = {});

// Waits for the process to end and returns its exit status (128 + signal number when a
// signal ended it); after `timeoutSeconds` it is killed with SIGKILL.
int WaitForExit(int pid, int timeoutSeconds);

// A program running in the background (a server), stopped with SIGTERM when the object goes.
// Its standard output and error are collected together.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Waits until a line of output contains `text` and returns that line ("" on time-out).
    std::string WaitForLine(const std::string& text, int timeoutSeconds = 30);
    // Everything it has written so far.
    std::string Output();
    // Stops it (SIGTERM, then SIGKILL after a few seconds) and returns its exit status.
    int Stop();

private:
    void ReadAvailable(int timeoutMs);

    int pid_ = -1;
    int output_ = -1;
    std::string collected_;
    std::size_t scanned_ = 0;
};

}  // namespace tavrune::test
