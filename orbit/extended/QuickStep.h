#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "ErrorFree.h"
#include "FloatBits.h"
#include "FusedStep.h"

// The map's step on the hardware's doubles. It carries the value of the step,
// y - t*sqrt|b*x - c|, as the sum of two doubles, to some 2^-80 of it, without
// the roundings to the extended format on the way. Those roundings move the
// result by less than a bound it knows; where the value lies farther than
// that from every midpoint between two doubles, both round to the same double.
// Elsewhere it declines, and the caller takes the exact step: along the
// orbits measured, in 0.4 to 1.8 steps in a hundred.
namespace QuickStep {

// The biased double exponents taken: zeros and magnitudes in [2^-250, 2^251).
// No operation below overflows from there, and no rounding error underflows.
inline constexpr std::uint32_t LeastBiasedExponent = 1023 - 250;
inline constexpr std::uint32_t GreatestBiasedExponent = 1023 + 250;

inline constexpr std::uint64_t FractionBits = (std::uint64_t(1) << 52) - 1;

inline bool InRange(double v)
{
    return FusedStep::BiasedExponentWithin(v, LeastBiasedExponent, GreatestBiasedExponent);
}

inline bool Taken(double v)
{
    return InRange(v) | (std::bit_cast<std::uint64_t>(v) << 1 == 0);
}

// radicand - root^2 to within 2^-101 of the radicand, for the rounded root of
// a radicand the step takes. The square of the root's top 26 bits is exact,
// and so is the radicand less it; each of the three roundings after that errs
// by less than 2^-102 of the radicand.
template <bool Fma>
inline double RootResidual(double radicand, double root)
{
    if constexpr (Fma) {
        return std::fma(-root, root, radicand);
    } else {
        const double high = FloatBits::Masked(root, ~((std::uint64_t(1) << 27) - 1));
        const double low = root - high;
        return ((radicand - high * high) - (high + high) * low) - low * low;
    }
}

// x <- y - t*sqrt|b*x - c|, y <- a - x for t = 1 or -1, as the extended
// format computes it; false, and nothing changed, where the answer is not
// certain or an operand is not taken. With Fma, the products' errors come
// from the fused multiply-add, which the caller's processor must have.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline bool MapStep(double a, double b, double c, int t, double& x, double& y)
{
    using ErrorFree::SumError;
    if (!(Taken(a) & Taken(b) & Taken(c) & Taken(x) & Taken(y) & ((t == 1) | (t == -1)))) [[unlikely]]
        return false;
    // b*x - c = difference + low, but for the rounding of low.
    const double product = b * x;
    const double difference = product - c;
    const double low = SumError(product, -c, difference) + ErrorFree::ProductError<Fma>(b, x, product);
    // Its magnitude is radicand + low with the sign of the difference; the
    // root of it is root + correction, to a first order that is exact enough
    // while low stays below 2^-40 of the radicand.
    const double radicand = std::fabs(difference);
    // Multiplying by t as a double is exact, and keeps the values in the
    // floating-point registers.
    const double sign = static_cast<double>(t);
    // 1/(2 root) comes from the radicand's reciprocal, which the divider
    // forms beside the square root, so that only a product follows the root.
    // root * (0.5/radicand) is rounded three times, of the root, of the
    // reciprocal and of the product, each by 2^-53 of it at most: one more
    // than 0.5/root. The correction it scales lies below 2^-41 of the root
    // (low below 2^-40 of the radicand, the residual below 2^-51 of it), so
    // that one more moves the new x by less than 2^-93 of the root, where the
    // bound keeps 2^-71 of it for the roundings of the value itself.
    const double halfRadicandReciprocal = 0.5 / radicand;
    const double root = std::sqrt(radicand);
    const double halfReciprocal = root * halfRadicandReciprocal;
    const double signedHalfReciprocal = halfReciprocal * sign;
    // y - t*(root + correction) = sum + tail, but for the rounding of tail.
    // The root's residual comes last, and the part of the correction that
    // low gives is ready before it.
    const double signedRoot = root * sign;
    const double sum = y - signedRoot;
    const double tail = (SumError(y, -signedRoot, sum) - FloatBits::TimesSignOf(low, difference) * signedHalfReciprocal) -
                        RootResidual<Fma>(radicand, root) * signedHalfReciprocal;
    const double newX = sum + tail;
    const double rest = SumError(sum, tail, newX);
    // The extended format rounds the product, the difference, the root and
    // the new x, each by at most 2^-64 of itself. Through the root, whose
    // slope is 1/(2 root), the first two move the new x by at most
    // 2^-64 (|product| + radicand) / root, the others by 2^-64 (root + |new x|).
    // The bound is their sum, with room to spare for the roundings of the
    // value itself.
    const double bound =
        0x1.01p-64 * (2 * (root + std::fabs(product) * halfReciprocal) + std::fabs(newX));
    // newX's nearest midpoints lie half a unit in its last place away, unless
    // it is a power of two, which has a nearer one below.
    const double half = FusedStep::UnitBelow(newX, 53);
    const bool certain = (std::fabs(low) < 0x1p-40 * radicand) & (half - std::fabs(rest) > bound) & InRange(newX) &
                         ((std::bit_cast<std::uint64_t>(newX) & FractionBits) != 0);
    if (!certain) [[unlikely]]
        return false;
    y = FusedStep::TwiceRoundedDifference(a, x);
    x = newX;
    return true;
}

// Whether b*x - c, rounded to extended, is negative; false, and nothing
// set, where that is not certain. The difference, its rounding and the
// rounding of the product move it by far less than 2^-50 of the product.
inline bool BXMinusCNegative(double b, double x, double c, bool& negative)
{
    const double product = b * x;
    const double difference = product - c;
    if (!(Taken(b) & Taken(x) & Taken(c) & (std::fabs(difference) > 0x1p-50 * std::fabs(product)))) [[unlikely]]
        return false;
    negative = difference < 0;
    return true;
}

}
