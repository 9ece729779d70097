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

}  // namespace tavrune::test
