/*
 * Shared argument helpers for the operator tools; every mistake is thrown as a UsageError for
 * PrintUsageError to print.
 */
#include "command_line.h"

#include <cstdlib>
#include <iostream>

namespace tavrune {

std::string OptionValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc) {
        throw UsageError{std::string(argv[i]) + " needs a value"};
    }
    return argv[++i];
}

unsigned long ParseNumberOption(const std::string& option, const std::string& text,
                                unsigned long min, unsigned long max) {
    char* end = nullptr;
    unsigned long n = std::strtoul(text.c_str(), &end, 10);
    // Empty text, trailing characters such as "12x" and out-of-range values all give the same
    // message; "0" with min 1 is refused.
    if (text.empty() || *end != '\0' || n < min || n > max) {
        throw UsageError{option + " needs a number from " + std::to_string(min) + " to " +
                         std::to_string(max)};
    }
    return n;
}

void PrintUsageError(std::string_view tool, const UsageError& error) {
    std::cerr << tool << ": " << error.message << "\nTry '" << tool << " --help'.\n";
}

}  // namespace tavrune
