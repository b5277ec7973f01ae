#pragma once

#include <cstdint>
#include <limits>

// The x87's own 80-bit extended format, as GCC's long double on x86.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is not the x87 80-bit extended format");

inline long double Abs(long double value)
{
    return __builtin_fabsl(value);
}

inline long double Sqrt(long double value)
{
    return __builtin_sqrtl(value);
}

// Whether rounding value gave the x87's "integer indefinite", its answer for a
// value outside the signed 64-bit range or not a number; that same pattern
// otherwise stands only for -2^63 itself.
inline bool RoundedOutOfRange(long double value, std::int64_t rounded)
{
    return rounded == INT64_MIN && !(value >= -0x1p63L && value < -0x1p63L + 1);
}

// FISTP: rounds to nearest, ties to even; false for the integer indefinite.
inline bool TryRoundToInt64(long double value, std::int64_t& rounded)
{
    rounded = __builtin_llrintl(value);
    return !RoundedOutOfRange(value, rounded);
}
