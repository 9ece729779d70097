#pragma once
// The high-resolution counter used for transfer speeds.

#include <chrono>
#include <cstdint>

namespace tavrune {

inline std::int64_t PerformanceCounter() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

inline std::int64_t PerformanceFrequency() {
    using Period = std::chrono::steady_clock::period;
    return static_cast<std::int64_t>(Period::den / Period::num);
}

}  // namespace tavrune
