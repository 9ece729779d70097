/*
 * Builds the file-creation error message from the errno text and handles a failed check by
 * printing the condition and unit to stderr, then aborting.
 */
#include "tavrune/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrune {

FileCreateError::FileCreateError(const std::string& path, int errorNumber)
    : EngineError("Cannot create file \"" + path + "\". " + std::strerror(errorNumber)) {}

void FatalInternalError(const char* condition, const char* unit) {
    std::fprintf(stderr, "Assertion failed: %s, file %s\n", condition, unit);
    // Flushing before abort keeps the message from being lost.
    std::fflush(stderr);
    std::abort();
}

}  // namespace tavrune
