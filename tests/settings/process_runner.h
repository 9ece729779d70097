// Runs a program and collects its standard output, standard error and exit code.
#pragma once

#include <string>
#include <vector>

namespace tavrune::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace tavrune::test
