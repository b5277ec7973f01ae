#pragma once

#include <cstdint>
#include <stdexcept>

#include "SoftExtended.h"
#if SALTINO_X87
#include "X87Extended.h"
#endif

// The orbit is chaotic, so its figure depends on every bit of the arithmetic:
// all intermediate results are extended values with a 64-bit significand, the
// x87's own where it is there and chosen, the same in software elsewhere.
#if SALTINO_SOFT_EXTENDED
using Extended = SoftExtended;
#elif SALTINO_X87
using Extended = long double;
#else
#error "No x87 extended format here: build with SALTINO_SOFT_EXTENDED"
#endif

// Raised where the x87 would raise its invalid-operation exception; the hardware
// exceptions themselves stay masked, so no other code ever meets a trap.
class InvalidOperationError : public std::runtime_error {
public:
    InvalidOperationError() : std::runtime_error("Invalid floating point operation") {}
};

// Sets the x87 control word, where there is one, to 64-bit precision, round to
// nearest and all exceptions masked, unless it stands there already.
void EnsureExtendedPrecision();

[[noreturn]] void RaiseInvalidOperation();

// Rounds to nearest, ties to even, as a signed 64-bit value; a value outside that
// range or not a number is an invalid operation, as for the x87 FISTP.
inline std::int64_t RoundToInt64(Extended value)
{
    std::int64_t rounded;
    if (!TryRoundToInt64(value, rounded)) [[unlikely]]
        RaiseInvalidOperation();
    return rounded;
}
