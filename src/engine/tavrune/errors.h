#pragma once
// Errors raised inside an update run. The update thread catches them once, at the outermost
// level of its run, and shows what() with the error display.

#include <stdexcept>
#include <string>

namespace tavrune {

// Malformed data or a failed operation that ends the update run with the error display.
class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A hash text that is not 32 hexadecimal digits: "Invalid hash: <text>".
class InvalidHashError : public EngineError {
public:
    explicit InvalidHashError(const std::string& text) : EngineError("Invalid hash: " + text) {}
};

// A text that does not read as an integer: "'<text>' is not a valid integer value".
class ConversionError : public EngineError {
public:
    explicit ConversionError(const std::string& text)
        : EngineError("'" + text + "' is not a valid integer value") {}
};

// A file that could not be created: "Cannot create file "<path>". <reason>".
class FileCreateError : public EngineError {
public:
    FileCreateError(const std::string& path, int errorNumber);
};

// Conditions that only a broken library or exhausted memory can violate: prints the failed
// condition with its source unit and stops the program.
[[noreturn]] void FatalInternalError(const char* condition, const char* unit);

}  // namespace tavrune

// Checks a condition that must hold unless a library is broken; names the source unit.
#define TAVRUNE_CHECK(condition, conditionText, unit) \
    do {                                               \
        if (!(condition)) {                            \
            ::tavrune::FatalInternalError(conditionText, unit); \
        }                                              \
    } while (false)
