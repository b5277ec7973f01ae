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

// The x87 gives a value it cannot round into 64 bits, or not a number, as this
// one, which otherwise stands only for -2^63 itself.
constexpr std::int64_t IntegerIndefinite = INT64_MIN;

// Whether a rounding that gave IntegerIndefinite was a real -2^63.
inline bool IsMinusTwoToThe63(Extended value)
{
    return value >= -0x1p63L && value < -0x1p63L + 1;
}

// Rounds to nearest, ties to even, as a signed 64-bit value; a value outside that
// range or not a number is an invalid operation, as for the x87 FISTP.
inline std::int64_t RoundToInt64(Extended value)
{
    const std::int64_t rounded = __builtin_llrintl(value);
    if (rounded == IntegerIndefinite && !IsMinusTwoToThe63(value)) [[unlikely]]
        RaiseInvalidOperation();
    return rounded;
}
