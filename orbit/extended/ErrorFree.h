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

// left * right - product, for product the rounded left * right.
inline double ProductError(double left, double right, double product)
{
#if defined(__FP_FAST_FMA)
    return std::fma(left, right, -product);
#else
    double leftHigh, leftLow, rightHigh, rightLow;
    Split(left, leftHigh, leftLow);
    Split(right, rightHigh, rightLow);
    return ((leftHigh * rightHigh - product) + leftHigh * rightLow + leftLow * rightHigh) + leftLow * rightLow;
#endif
}

}
