#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

struct BatchLimits {
    std::size_t max_list_bytes = 16u << 20;  // the decompressed name list
    std::size_t max_names = 1u << 18;
};

// The names of a batched request to download.php, or why the request is refused.
struct BatchNames {
    std::vector<std::string> names;  // as requested: "\"-separated, ".bz2" at the end
    std::string refusal;             // empty when the names are usable
};

// Decodes an application/x-www-form-urlencoded value: "+" is a blank, "%XX" a byte.
// nullopt when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> DecodeFormComponent(std::string_view text);

// Reads the body "files=" + escaped bzip2 of "name*name*...": percent-decodes, decompresses
// within the limits, splits on "*" and checks every name (relative, no "." or "..", ends with
// ".bz2").
BatchNames ParseBatchBody(std::string_view body, const BatchLimits& limits);

}  // namespace tavrune
