/*
 * Prepares the x87 control word for extended arithmetic and reports invalid operations as C++
 * exceptions.
 */
#include "Extended.h"

#if SALTINO_X87

namespace {

constexpr std::uint16_t ExceptionMasks = 0x003F;
constexpr std::uint16_t PrecisionControl = 0x0300;
constexpr std::uint16_t RoundingControl = 0x0C00;
constexpr std::uint16_t Precision64 = 0x0300;

}

void EnsureExtendedPrecision()
{
    std::uint16_t current;
    asm volatile("fnstcw %0" : "=m"(current));
    // Zero rounding bits mean round to nearest; bits outside the three fields survive: 0x027F
    // becomes 0x037F.
    const std::uint16_t wanted = static_cast<std::uint16_t>(
        (current & ~(PrecisionControl | RoundingControl)) | Precision64 | ExceptionMasks);
    if (wanted != current)
        asm volatile("fldcw %0" : : "m"(wanted));
}

#else

void EnsureExtendedPrecision()
{
}

#endif

void RaiseInvalidOperation()
{
    throw InvalidOperationError();
}
