#pragma once
// The small pieces the operator tools' command lines have in common.

#include <string>
#include <string_view>

namespace tavrune {

// A mistake on the command line; the tool reports it with PrintUsageError and exits with 2.
struct UsageError {
    std::string message;
};

// The value of the option at argv[i] (the next argument), moving `i` onto it. Throws
// UsageError "<option> needs a value" when there is none.
std::string OptionValue(int argc, char** argv, int& i);

// `text` as a decimal number from `min` to `max`; otherwise throws UsageError
// "<option> needs a number from <min> to <max>".
unsigned long ParseNumberOption(const std::string& option, const std::string& text,
                                unsigned long min, unsigned long max);

// "<tool>: <message>" and a hint to --help, on standard error.
void PrintUsageError(std::string_view tool, const UsageError& error);

}  // namespace tavrune
