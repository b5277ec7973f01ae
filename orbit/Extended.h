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

// Rounds to nearest, ties to even, as a signed 64-bit value; a value outside that
// range or not a number is an invalid operation, as for the x87 FISTP.
inline std::int64_t RoundToInt64(Extended value)
{
    if (!(value >= -0x1p63L && value < 0x1p63L)) [[unlikely]]
        RaiseInvalidOperation();
    return __builtin_llrintl(value);
}
