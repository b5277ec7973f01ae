#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

// The orbit is chaotic, so its figure depends on every bit of the arithmetic:
// all intermediate results are x87 80-bit extended values.
static_assert(std::numeric_limits<long double>::digits == 64,
              "Saltino needs long double to be the x87 80-bit extended format");

using Extended = long double;

// Raised where the x87 would raise its invalid-operation exception; the hardware
// exceptions themselves stay masked, so no other code ever meets a trap.
class InvalidOperationError : public std::runtime_error {
public:
    InvalidOperationError() : std::runtime_error("Invalid floating point operation") {}
};

// Sets the x87 control word to 64-bit precision, round to nearest and all
// exceptions masked, unless it stands there already.
void EnsureExtendedPrecision();

[[noreturn]] void RaiseInvalidOperation();

// Whether rounding value gave the x87's "integer indefinite", its answer for a
// value outside the signed 64-bit range or not a number; that same pattern
// otherwise stands only for -2^63 itself.
inline bool RoundedOutOfRange(Extended value, std::int64_t rounded)
{
    return rounded == INT64_MIN && !(value >= -0x1p63L && value < -0x1p63L + 1);
}

// Rounds to nearest, ties to even, as a signed 64-bit value; a value outside that
// range or not a number is an invalid operation, as for the x87 FISTP.
inline std::int64_t RoundToInt64(Extended value)
{
    const std::int64_t rounded = __builtin_llrintl(value);
    if (RoundedOutOfRange(value, rounded)) [[unlikely]]
        RaiseInvalidOperation();
    return rounded;
}
