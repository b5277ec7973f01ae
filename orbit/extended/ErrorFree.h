#pragma once

#include <cfloat>
#include <cmath>

// Error-free transformations of doubles: the rounding error of a sum or a
// product, itself a double. Exact for operands far enough from the ends of
// the double range that neither the result overflows nor the error underflows.
namespace ErrorFree {

// The transformations lean on doubles rounded once for each operation. Where
// the compiler carries them in a wider format (i386's x87, by default) they
// are not exact, and the engine does without them.
inline constexpr bool DoublesRoundOnce = FLT_EVAL_METHOD == 0;

// left + right - sum, for sum the rounded left + right.
inline double SumError(double left, double right, double sum)
{
    const double rightPart = sum - left;
    return (left - (sum - rightPart)) + (right - rightPart);
}

// The value as high + low, each with at most 26 significant bits.
inline void Split(double value, double& high, double& low)
{
    const double scaled = value * (0x1p27 + 1);
    high = scaled - (scaled - value);
    low = value - high;
}

// Whether this build's processor has the fused multiply-add as one
// instruction, as aarch64, POWER, IBM Z, RISC-V and x86-64-v3 do. Where it has
// not, a product's error comes from Dekker's split instead; on x86-64 the
// engine also takes the instruction at run time where the processor has it.
#if defined(__FP_FAST_FMA)
inline constexpr bool HardwareFma = true;
#else
inline constexpr bool HardwareFma = false;
#endif

// left * right - product, for product the rounded left * right.
template <bool Fma = HardwareFma>
inline double ProductError(double left, double right, double product)
{
    if constexpr (Fma) {
        return std::fma(left, right, -product);
    } else {
        double leftHigh, leftLow, rightHigh, rightLow;
        Split(left, leftHigh, leftLow);
        Split(right, rightHigh, rightLow);
        return ((leftHigh * rightHigh - product) + leftHigh * rightLow + leftLow * rightHigh) + leftLow * rightLow;
    }
}

}
