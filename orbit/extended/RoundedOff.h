#pragma once

#include <cstdint>

// The significand without its lowest `count` bits, 1 to 64, rounded to nearest
// with ties to even; the result may carry into one bit more.
inline std::uint64_t RoundedOff(std::uint64_t significand, int count)
{
    const std::uint64_t kept = count == 64 ? 0 : significand >> count;
    const std::uint64_t rest = count == 64 ? significand : significand & ((std::uint64_t(1) << count) - 1);
    const std::uint64_t half = std::uint64_t(1) << (count - 1);
    return kept + ((rest > half) | ((rest == half) & kept & 1));
}
