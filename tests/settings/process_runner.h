// Runs a program and collects its standard output, standard error and exit code.
// Only tests/pack still uses this; the other tests use test::RunProcess from tests/support.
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
