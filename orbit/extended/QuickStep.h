#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "ErrorFree.h"
#include "FloatBits.h"

// The software type's quick path: the map's step, the sign of b*x - c and
// the point's rounding on the hardware's doubles, each with a test that says
// whether its answer is certainly the extended format's. Where it is not, the
// caller takes the exact step (ExactStep.h).
//
// The step computes the value of y - t*sqrt|b*x - c| as a sum of doubles to
// within some 2^-76 of the root, without the x87's roundings to 64 bits on the
// way; those move the x87's value by at most the bound below. The x87 stores
// the double nearest its value, so where the computed value lies farther than
// the bound from every midpoint between two doubles, that double is the one
// nearest the computed value.
//
// The root's operand does not wait for x. A loop forms the next step's
// b*x - c from a double s near the new x, formed from the root by one fused
// multiply-add before x is known (Radicand, Estimate::next), so that from one
// root to the next there are only a sign, that multiply-add, the fused
// product-difference, an absolute value and the root. b times what x differs
// from s by is added to the radicand's low part beside that chain, and the
// root's first-order correction takes it in.
//
// The bound on the x87's roundings, with u = 2^-64, the most a rounding to 64
// bits moves a value relative to it:
//   product     P = b*x + e1,            |e1| <= u |b*x|
//   difference  D = P - c + e2,          |e2| <= u |D|
//   root        R = sqrt|D| + e3,        |e3| <= u R
//   new x       S = y - t*R + e4,        |e4| <= u |S|
// Against the exact value y - t*sqrt|b*x - c|, e1 + e2 moves the radicand and
// so the root by |e1 + e2| / (sqrt|D| + sqrt|b*x - c|). The step answers only
// where, for the radicand rho = |b*s - c| rounded and its root r,
// |b*s| < 2^12 rho and the low part is below 2^-38 rho (no deep
// cancellation, x near s). Then |b*x| < 2^12 (1 + 2^-49) rho; |b*x - c|
// and |D| lie within 2^-37.8 of rho, and both roots within 2^-38.7 of r; the
// root moves by at most u (|b*x| + |D|) / (2 r) (1 + 2^-38.6) <=
// u (|b*x| / (2 r) + r / 2) (1 + 2^-37.5). With e3 and e4, and
// |b*x| <= |b*s| (1 + 2^-53) + 2^-37.9 r^2,
//   |S - value| <= u (|b*s| / (2 r) + (1.5 + 2^-38.9) r + |S|) (1 + 2^-37.5).
// The computed value errs by less than 2^-76 r + 2^-105 |new x| (below), and
// the computed 1/(2 r) and new x stand for theirs to within 2^-50, |b*s| for
// its own to within 2^-50 of it and 2^-53 r^2 (Radicand), which adds 2^-54 r;
// the bound takes all of these, |S| against |new x|, and its own four
// roundings into a factor 1 + 2^-8 on the sum, whose root term alone leaves
// 2^-71.4 r of room.
namespace QuickStep {

// The biased double exponents taken: zeros and magnitudes in [2^-250, 2^251).
// No operation below overflows from there, and no rounding error underflows.
inline constexpr std::uint32_t LeastBiasedExponent = 1023 - 250;
inline constexpr std::uint32_t GreatestBiasedExponent = 1023 + 250;

inline constexpr std::uint64_t FractionBits = (std::uint64_t(1) << 52) - 1;
inline constexpr std::uint64_t ExponentBits = std::uint64_t(0x7FF) << 52;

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

// What the step takes of the map's parameters, which a loop checks once, and of the sign.
inline bool ParametersTaken(double a, double b, double c)
{
    return Taken(a) & Taken(b) & Taken(c);
}

inline bool SignTaken(int t)
{
    return (t == 1) | (t == -1);
}

// The bits of 2^-count times the power of two at or below the magnitude of
// the normal double with these bits.
inline std::uint64_t UnitBitsBelow(std::uint64_t bits, int count)
{
    return (bits & ExponentBits) - (static_cast<std::uint64_t>(count) << 52);
}

// 2^-count times the power of two at or below the magnitude of a normal double.
inline double UnitBelow(double value, int count)
{
    return std::bit_cast<double>(UnitBitsBelow(std::bit_cast<std::uint64_t>(value), count));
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
    const auto bits = std::bit_cast<std::uint64_t>(difference);
    // Half a unit in the last place of the difference, less half a unit in
    // the last place of the extended format: 2^-54 (2 - 2^-10) times the
    // power of two at or below the difference; up to half a unit, which lies
    // 2^42 above it in the bits. An error of half a unit exactly is a tie,
    // which both roundings take to the even double: a difference of doubles
    // a bit apart in their exponents often is one, and one in five steps of
    // some orbits. About one difference in two thousand comes this close
    // otherwise. The magnitudes of doubles are in the order of their bits
    // without the sign, so the integer unit compares them.
    const std::uint64_t nearHalf = UnitBitsBelow(bits, 54) | 0xFFC0000000000;
    if (!((std::bit_cast<std::uint64_t>(error) << 1) - (nearHalf << 1) < std::uint64_t(1) << 43)) [[likely]]
        return difference;
    const std::uint64_t step = bits & 1;
    // Toward the error: away from zero if it has the difference's sign.
    const std::uint64_t towardZero = (bits ^ std::bit_cast<std::uint64_t>(error)) >> 63;
    return std::bit_cast<double>(bits + step - 2 * (step & towardZero));
}

// radicand - root^2 for the rounded root of a radicand taken. With the fused
// multiply-add it is exact. Otherwise the square of the root's top 26 bits
// is exact, and so is the radicand less it; low * (root + high) =
// 2 high low + low^2 errs in its two roundings by up to 2^-77 root^2 each,
// 2^-76 root^2 in all.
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

// b*s - c for a double s: the root's operand, formed from s before the x it
// stands for is known, and its error, with which the step makes it b*x - c.
struct Radicand {
    double from;        // s
    double product;     // b*s, to within 2^-52 |b*s| + 2^-53 |difference|
    double difference;  // b*s - c, rounded: the root's operand, with its sign
    // With the fused multiply-add product - c - difference, exactly; without
    // it b*s - c - difference, to within 2^-93 |difference|.
    double error;
    double drift;       // about what x will differ from s by
};

// With the fused multiply-add the difference is b*s - c rounded once, and
// c plus the difference is b*s but for that rounding: their rounded sum w
// stands for the product, and the error is what that sum rounded off, w - c
// - difference, exactly. The step then forms b*x - w by the fused
// multiply-add, from x itself. Without it the difference is the rounded
// product's, and its error the sum of the two exact errors, rounded once,
// some 2^-93 |difference| where the step answers (|b*s| < 2^12
// |difference|); the step forms b*(x - s).
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline Radicand RadicandFrom(double b, double c, double s, double drift = 0)
{
    using ErrorFree::SumError;
    if constexpr (Fma) {
        const double difference = std::fma(b, s, -c);
        const double product = c + difference;
        return {s, product, difference, -SumError(c, difference, product), drift};
    } else {
        const double product = b * s;
        const double productError = ErrorFree::ProductError<Fma>(b, s, product);
        const double difference = product - c;
        return {s, product, difference, SumError(product, -c, difference) + productError, drift};
    }
}

// The computed new x and what the test needs to know of it.
struct Estimate {
    double x;       // the double nearest the computed value
    double rest;    // the computed value less x, exactly
    double bound;   // how far the x87's value may lie from the computed value
    bool bounded;   // no deep cancellation of b*x and c, x near s: the bound holds
    double next;    // near x, formed ahead of it: the next step's s
    double drift;   // about what x differs from next by
};

// The sign bit of -t, for t = 1 or -1.
inline FloatBits::Words NegatedSign(int t)
{
    return FloatBits::Words{static_cast<std::uint64_t>(t > 0) << 63, 0};
}

// The computed value of y - t*sqrt|b*x - c| for t = 1 or -1, given as the
// sign bit of -t, and operands taken, from the radicand formed from s. The
// chain from one root to the next is the next s and its radicand
// (RadicandFrom); the correction, the tail, x, the bound and the test hang
// off it.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline Estimate Estimated(double b, FloatBits::Words negatedT, double x, double y,
                                                 const Radicand& from)
{
    using ErrorFree::SumError;
    // b*x - c = difference + low. Where the step answers, |low| < 2^-38
    // |difference| and |b*s| < 2^12 |difference|. With the fused
    // multiply-add, b*x - w is b*(x - s) plus what w differs from b*s by,
    // 2^-53 (|difference| + |w|), in all below 2^-37.8 |difference|, and it
    // rounds once, by 2^-90.8 |difference|; the exact error then adds a
    // rounding of 2^-91. Without it, x - s is exact where the two are within
    // a factor of two, and otherwise rounds by 2^-53 of itself; its product
    // with b adds two roundings of 2^-91 |difference|, and the radicand's
    // error errs by 2^-93. So low errs by at most 2^-89 |difference|.
    double low;
    if constexpr (Fma)
        low = std::fma(b, x, -from.product) + from.error;
    else
        low = b * (x - from.from) + from.error;
    const double radicand = std::fabs(from.difference);
    const double root = std::sqrt(radicand);
    // With the fused multiply-add the divide takes its operand a cycle after
    // the root does, through a maximum that changes no radicand the step can
    // answer for, so that the root, on the chain, never waits for the
    // divider; without it, the register that takes costs more.
    const double divisor = Fma ? (radicand > 0x1p-1022 ? radicand : 0x1p-1022) : radicand;
    const double halfReciprocal = 0.5 / divisor;
    const double signOfDifference = std::copysign(1.0, from.difference);
    // What x differs from s by moves the new x by about that times the map's
    // slope, b t / (2 root), which is often above 1: an s formed from the sum
    // alone would drift away from x step by step, and soon too far for the
    // step to answer. So the next s takes in the part of the root's
    // correction that the drift expected makes, as a factor of the root,
    // where low itself would come too late.
    const double driftSlope = b * from.drift * signOfDifference;
    // sqrt(root^2 + delta) = root + delta / (2 root) - delta^2 / (8 root^3) ...
    // for delta = residual + low, below 2^-37.8 root^2: the first-order
    // correction errs by 2^-78.6 root in what it leaves out, and by 2^-87
    // root in its roundings and those of delta and low. Without the fused
    // multiply-add the residual adds 2^-77 root.
    const double delta = RootResidual<Fma>(radicand, root) + low * signOfDifference;
    // -t*root is the sum's operand, and -t/(2 root) the correction's factor.
    // 1/(2 root) comes from the radicand's reciprocal, which the divider
    // forms beside the square root, so that only a product follows the
    // root: three roundings and radicand = root^2 (1 + 2^-52), within 2^-50.4.
    // The sign comes last, so that the divide never waits for t.
    const double signedRoot = FloatBits::FromBits(FloatBits::Bits(root) | negatedT);
    const double signedHalfReciprocal = signedRoot * halfReciprocal;
    const double correction = delta * signedHalfReciprocal;
    // y - t*root = sum + sumError exactly, by the sum's error-free
    // transformation, which holds whichever operand is the larger.
    const double sum = y + signedRoot;
    const double sumError = SumError(y, signedRoot, sum);
    // tail rounds by 2^-106 |sum| + 2^-91.8 root.
    const double tail = sumError + correction;
    const double newX = sum + tail;
    // newX - sum is exact, and so is the rest, where |sum| >= |tail|. Where
    // not, |new x| < 2^-37 root: half a unit of it lies below the bound, and
    // the step declines whatever the rest.
    const double rest = tail - (newX - sum);
    const double productTerm = std::fabs(from.product) * std::fabs(signedHalfReciprocal);
    const bool bounded = (std::fabs(from.product) < 0x1p12 * radicand) & (std::fabs(low) < 0x1p-38 * radicand);
    // The next s: y - t*root (1 + driftFactor), a fused multiply-add from the
    // root. x will differ from it by the rest of the correction, which the
    // next step expects, and by what neither takes in: the sum's error, the
    // radicand's and the roundings of x, of s and of 1 + driftFactor, some
    // 2^-52 (|x| + root), with the drift expected off by as much times the
    // slope. The drift is one multiply-add from the correction, so that the
    // next step's factor, which the next s waits for, is there before its
    // root.
    const double driftFactor = driftSlope * halfReciprocal;
    if constexpr (Fma) {
        const double bound = 0x1.01p-64 * (std::fma(1.5, root, productTerm) + std::fabs(newX));
        return {newX, rest, bound, bounded, std::fma(signedRoot, 1 + driftFactor, y),
                std::fma(-signedRoot, driftFactor, correction)};
    } else {
        const double bound = 0x1.01p-64 * ((productTerm + 1.5 * root) + std::fabs(newX));
        return {newX, rest, bound, bounded, y + signedRoot * (1 + driftFactor), correction - signedRoot * driftFactor};
    }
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

// The step below for a loop that knows a, b, c and x taken, with -t's sign
// for t = 1 or -1 and the radicand formed from s, which it replaces by the next step's
// where it answers: a, b and c stay the same from step to step, and the
// step's new x is taken where it answers. y needs no range: a sum with it is
// exact where it does not overflow, and one that does leaves no certain answer.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline bool StepTaken(double a, double b, double c, FloatBits::Words negatedT, double& x,
                                             double& y, Radicand& radicand)
{
    const Estimate estimate = Estimated<Fma>(b, negatedT, x, y, radicand);
    const Radicand next = RadicandFrom<Fma>(b, c, estimate.next, estimate.drift);
    if (!Certain(estimate)) [[unlikely]]
        return false;
    y = TwiceRoundedDifference(a, x);
    x = estimate.x;
    radicand = next;
    return true;
}

// x <- y - t*sqrt|b*x - c|, y <- a - x for t = 1 or -1, as the extended
// format computes it; false, and nothing changed, where the answer is not
// certain or an operand is not taken. With Fma, the step takes the fused
// multiply-add, which the caller's processor must then have.
template <bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline bool MapStep(double a, double b, double c, int t, double& x, double& y)
{
    if (!(ParametersTaken(a, b, c) & Taken(x) & SignTaken(t))) [[unlikely]]
        return false;
    Radicand radicand = RadicandFrom<Fma>(b, c, x);
    return StepTaken<Fma>(a, b, c, NegatedSign(t), x, y, radicand);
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
// and for a product of 1/2, where the extended format's unit halves. The
// offset comes back as a value, so that the caller's stays in a register.
[[gnu::cold, gnu::noinline]] inline std::optional<std::int64_t> HalfIntegerOffset(double zoom, double v,
                                                                                 double product, double rounded)
{
    if (!(OffsetOperand(zoom) & OffsetOperand(v)) || std::fabs(product) == 0.5)
        return std::nullopt;
    const double error = ErrorFree::ProductError(zoom, v, product);
    // Half a unit in the extended format's last place: an error within it
    // rounds to the half-integer, which then goes to the even integer.
    const double half = UnitBelow(product, 64);
    return static_cast<std::int64_t>(std::fabs(error) > half ? product + (error > 0 ? 0.5 : -0.5) : rounded);
}

// 1.5 * 2^52. A product p in [-2^51 - 1/2, 2^51 - 1/2) plus this lies in
// [2^52, 2^53), where the doubles are the integers: the sum is p rounded to
// an integer, ties to even, plus the bias, and its bits less the bias's are
// that integer.
inline constexpr double RoundingBias = 0x1.8p52;
inline constexpr std::int64_t RoundingBiasExponent = 1023 + 52;

// Zoom*v rounded to extended and then to a 64-bit integer; false, and
// nothing set, for a product outside [-2^51 - 1/2, 2^51 - 1/2) and for NaNs.
// The hardware's product rounds once. Below 2^52 every half-integer is a
// double, so the exact product, its rounding to double and its rounding to
// extended lie on the same side of every half-integer but a product that is
// one. The integer comes from the biased sum's bits, and the tests from its
// exponent and from what the rounding took off, so that only the product and
// three sums take the processor's floating-point units.
[[gnu::always_inline]] inline bool ScaledOffset(double zoom, double v, std::int64_t& offset)
{
    const double product = zoom * v;
    const double biased = product + RoundingBias;
    const double rounded = biased - RoundingBias;
    const auto biasedBits = std::bit_cast<std::int64_t>(biased);
    if ((biasedBits >> 52) != RoundingBiasExponent) [[unlikely]]
        return false;
    // Exact, and a half only where the product is a half-integer.
    const double error = product - rounded;
    if (std::bit_cast<std::uint64_t>(error) << 1 == std::bit_cast<std::uint64_t>(0.5) << 1) [[unlikely]] {
        const std::optional<std::int64_t> half = HalfIntegerOffset(zoom, v, product, rounded);
        offset = half.value_or(offset);
        return half.has_value();
    }
    offset = biasedBits - std::bit_cast<std::int64_t>(RoundingBias);
    return true;
}

}
