#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "ErrorFree.h"
#include "FloatBits.h"

// The software type's quick path: the map's step, the sign of b*x - c and
// the point's rounding on the hardware's doubles, each with a test that says
// whether its answer is certainly the extended format's. Where it is not, the
// caller takes the exact step (ExactStep.h); along the orbits measured, the
// step leaves 0.3 to 1.0 steps in a hundred to it.
//
// The step computes the value of y - t*sqrt|b*x - c| as a sum of doubles to
// within some 2^-77 of the root, without the x87's roundings to 64 bits on the
// way; those move the x87's value by at most the bound below. The x87 stores
// the double nearest its value, so where the computed value lies farther than
// the bound from every midpoint between two doubles, that double is the one
// nearest the computed value.
//
// The bound, with u = 2^-64, the most a rounding to 64 bits moves a value
// relative to it:
//   product     P = b*x + e1,            |e1| <= u |b*x|
//   difference  D = P - c + e2,          |e2| <= u |D|
//   root        R = sqrt|D| + e3,        |e3| <= u R
//   new x       S = y - t*R + e4,        |e4| <= u |S|
// Against the exact value y - t*sqrt|b*x - c|, e1 + e2 moves the radicand and
// so the root by |e1 + e2| / (sqrt|D| + sqrt|b*x - c|), and the step answers
// only where |b*x| < 2^12 |D| (no deep cancellation), so both roots there are
// the computed root to within 2^-40: the root moves by at most
// u (|b*x| + |D|) / (2 root) = u (|b*x| / (2 root) + root / 2). With e3 and e4,
//   |S - value| <= u (|b*x| / (2 root) + 1.5 root + |S|).
// The computed product, 1/(2 root), root and new x stand for b*x, 1/(2 sqrt|D|),
// sqrt|b*x - c| and S to within 2^-40 of each; the computed value errs by less
// than 2^-77 root + 2^-105 |new x| (below). The bound takes all of these, and
// its own roundings, into a factor 1 + 2^-8 on the first sum.
namespace QuickStep {

// The biased double exponents taken: zeros and magnitudes in [2^-250, 2^251).
// No operation below overflows from there, and no rounding error underflows.
inline constexpr std::uint32_t LeastBiasedExponent = 1023 - 250;
inline constexpr std::uint32_t GreatestBiasedExponent = 1023 + 250;

inline constexpr std::uint64_t FractionBits = (std::uint64_t(1) << 52) - 1;

// Whether the double's biased exponent lies in [least, greatest], in one comparison.
inline bool BiasedExponentWithin(double v, std::uint32_t least, std::uint32_t greatest)
{
    const auto biased = static_cast<std::uint32_t>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF);
    return biased - least <= greatest - least;
}

inline bool InRange(double v)
{
    return BiasedExponentWithin(v, LeastBiasedExponent, GreatestBiasedExponent);
}

inline bool Taken(double v)
{
    return InRange(v) | (std::bit_cast<std::uint64_t>(v) << 1 == 0);
}

// 2^-count times the power of two at or below the magnitude of a normal double.
inline double UnitBelow(double value, int count)
{
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(value) & 0x7FF0000000000000) -
                                 (static_cast<std::uint64_t>(count) << 52));
}

// a - x rounded to extended and then to double, for a and x taken. The
// hardware's difference rounds once, and the error of that rounding is
// exact. The two roundings give another double only where the extended one
// lands on the midpoint between two doubles that the exact difference is
// near but not on: then the even one of the two is taken.
inline double TwiceRoundedDifference(double a, double x)
{
    const double difference = a - x;
    const double error = ErrorFree::SumError(a, -x, difference);
    // Half a unit in the last place of the difference, less half a unit in
    // the last place of the extended format. About one difference in two
    // thousand comes this close.
    const double half = UnitBelow(difference, 53);
    if (!(std::fabs(error) >= half - half * 0x1p-11)) [[likely]]
        return difference;
    const auto bits = std::bit_cast<std::uint64_t>(difference);
    const std::uint64_t step = bits & 1;
    // Toward the error: away from zero if it has the difference's sign.
    const std::uint64_t towardZero = (bits ^ std::bit_cast<std::uint64_t>(error)) >> 63;
    return std::bit_cast<double>(bits + step - 2 * (step & towardZero));
}

// radicand - root^2 for the rounded root of a radicand taken, to within
// 2^-77 root^2. With the fused multiply-add it is exact. Otherwise the
// square of the root's top 26 bits is exact, and so is the radicand less it;
// low * (root + high) = 2 high low + low^2 errs by 2^-78 root^2 in its two
// roundings.
template <bool Fma>
inline double RootResidual(double radicand, double root)
{
    if constexpr (Fma) {
        return std::fma(-root, root, radicand);
    } else {
        const double high = FloatBits::Masked(root, ~((std::uint64_t(1) << 27) - 1));
        const double low = root - high;
        return (radicand - high * high) - low * (root + high);
    }
}

// The computed new x and what the test needs to know of it.
struct Estimate {
    double x;       // the double nearest the computed value
    double rest;    // the computed value less x, exactly
    double bound;   // how far the x87's value may lie from the computed value
    bool bounded;   // no deep cancellation of b*x and c, where the bound holds
};

// The computed value of y - t*sqrt|b*x - c| for t = 1 or -1 and operands
// taken. The chain from x to the new x is the difference, its root, the
// root's correction and two sums; the bound and the test hang off it.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline Estimate Estimated(double b, double c, int t, double x, double y)
{
    using ErrorFree::SumError;
    // b*x - c = difference + low. With the fused multiply-add the difference
    // is b*x - c rounded once, and low that rounding's error, formed beside
    // it from the product's exact error and the rounded product's exact
    // difference with c: where the step answers, the two differences lie
    // within 2^-40 of each other, and their difference is exact. Without it
    // the difference is the rounded product's, and low adds the two exact
    // errors. Either way low is within 2^-93 of the difference.
    const double product = b * x;
    const double productError = ErrorFree::ProductError<Fma>(b, x, product);
    double difference;
    double low;
    if constexpr (Fma) {
        difference = std::fma(b, x, -c);
        const double productLessC = product - c;
        low = ((productLessC - difference) + SumError(product, -c, productLessC)) + productError;
    } else {
        difference = product - c;
        low = SumError(product, -c, difference) + productError;
    }
    // Its magnitude is radicand + low with the sign of the difference.
    const double radicand = std::fabs(difference);
    const double root = std::sqrt(radicand);
    // sqrt(root^2 + delta) = root + delta / (2 root) - delta^2 / (8 root^3) ...
    // for delta = residual + low, below 2^-40 root^2: the first-order
    // correction errs by 2^-84 root in what it leaves out, by 2^-90 root in
    // its roundings. Its parts come in the order they are ready, which also
    // keeps the registers they take few.
    const double delta = RootResidual<Fma>(radicand, root) + low * std::copysign(1.0, difference);
    // -t, as a sign to give the root and 1/(2 root): -t*root is the sum's
    // operand, and the correction comes out with the sign it enters with.
    const double negatedT = static_cast<double>(-t);
    // 1/(2 root) comes from the radicand's reciprocal, which the divider
    // forms beside the square root, so that only a product follows the
    // root: three roundings and radicand = root^2 (1 + 2^-52), within 2^-50.
    const double signedHalfReciprocal = root * (std::copysign(0.5, negatedT) / radicand);
    const double correction = delta * signedHalfReciprocal;
    // y - t*root = sum + sumError exactly, by the sum's error-free
    // transformation, which holds whichever operand is the larger. A
    // Fast2Sum from the larger, picked by a mask, took longer on the chain.
    const double signedRoot = std::copysign(root, negatedT);
    const double sum = y + signedRoot;
    const double sumError = SumError(y, signedRoot, sum);
    // tail rounds by 2^-106 |sum| + 2^-93 root.
    const double tail = sumError + correction;
    const double newX = sum + tail;
    const double bound =
        0x1.01p-64 * ((std::fabs(product) * std::fabs(signedHalfReciprocal) + 1.5 * root) + std::fabs(newX));
    return {newX, SumError(sum, tail, newX), bound, std::fabs(product) < 0x1p12 * radicand};
}

// Whether the x87 stores the estimate's x: the computed value lies farther
// than the bound from both midpoints next to x, which lie half a unit in its
// last place away, unless x is a power of two, which has a nearer one below.
inline bool Certain(const Estimate& estimate)
{
    const double half = UnitBelow(estimate.x, 53);
    return estimate.bounded & (half - std::fabs(estimate.rest) > estimate.bound) & InRange(estimate.x) &
           ((std::bit_cast<std::uint64_t>(estimate.x) & FractionBits) != 0);
}

// The step below for a loop that knows a, b, c and x taken and t to be 1 or
// -1: a, b and c stay the same from step to step, and the step's new x is
// taken where it answers. y needs no range: a sum with it is exact where it
// does not overflow, and one that does leaves no certain answer.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline bool StepTaken(double a, double b, double c, int t, double& x, double& y)
{
    const Estimate estimate = Estimated<Fma>(b, c, t, x, y);
    if (!Certain(estimate)) [[unlikely]]
        return false;
    y = TwiceRoundedDifference(a, x);
    x = estimate.x;
    return true;
}

// x <- y - t*sqrt|b*x - c|, y <- a - x for t = 1 or -1, as the extended
// format computes it; false, and nothing changed, where the answer is not
// certain or an operand is not taken. With Fma, the step takes the fused
// multiply-add, which the caller's processor must then have.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline bool MapStep(double a, double b, double c, int t, double& x, double& y)
{
    if (!(Taken(a) & Taken(b) & Taken(c) & Taken(x) & ((t == 1) | (t == -1)))) [[unlikely]]
        return false;
    return StepTaken<Fma>(a, b, c, t, x, y);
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

// The operands whose product's error the point's rounding forms: in
// [2^-511, 2^512), where that error neither overflows nor underflows for a
// product from 1/2 up.
inline bool OffsetOperand(double v)
{
    return BiasedExponentWithin(v, 1023 - 511, 1023 + 511);
}

// Zoom*v rounded to a 64-bit integer where the product is a half-integer as
// a double: the bits below the double's last place decide, and the product's
// rounding error gives them exactly. False for operands outside the range
// and for a product of 1/2, where the extended format's unit halves.
[[gnu::cold, gnu::noinline]] inline bool HalfIntegerOffset(double zoom, double v, double product, double rounded,
                                                          std::int64_t& offset)
{
    if (!(OffsetOperand(zoom) & OffsetOperand(v)) || std::fabs(product) == 0.5)
        return false;
    const double error = ErrorFree::ProductError(zoom, v, product);
    // Half a unit in the extended format's last place: an error within it
    // rounds to the half-integer, which then goes to the even integer.
    const double half = UnitBelow(product, 64);
    offset = static_cast<std::int64_t>(std::fabs(error) > half ? product + (error > 0 ? 0.5 : -0.5) : rounded);
    return true;
}

// Zoom*v rounded to extended and then to a 64-bit integer; false, and
// nothing set, from 2^51 on and for NaNs. The hardware's product rounds once.
// Below 2^51 every half-integer is a double, so the exact product, its
// rounding to double and its rounding to extended lie on the same side of
// every half-integer but a product that is one.
[[gnu::always_inline]] inline bool ScaledOffset(double zoom, double v, std::int64_t& offset)
{
    const double product = zoom * v;
    if (!(std::fabs(product) < 0x1p51)) [[unlikely]]
        return false;
    // Rounded to an integer, ties to even, by the hardware.
    const double rounded = (product + 0x1.8p52) - 0x1.8p52;
    if (std::fabs(product - rounded) == 0.5) [[unlikely]]
        return HalfIntegerOffset(zoom, v, product, rounded, offset);
    offset = static_cast<std::int64_t>(rounded);
    return true;
}

}
