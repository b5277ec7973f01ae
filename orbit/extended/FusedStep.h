#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "ErrorFree.h"
#include "IntegerRoot.h"
#include "RoundedOff.h"
#include "UInt128.h"

// The map's step, its sign arguments and the point's rounding in software,
// fused: the same roundings as the software extended type, on significands
// kept in registers, without its cases for zeros, infinities and NaNs. The
// step and the signs take operands whose magnitudes lie in [2^-511, 2^512);
// from there no result they form can leave the range of normal doubles, so
// they check no ranges on the way either. The point's rounding takes
// products below 2^51 in magnitude. Anything else they decline, and the
// caller takes the general type.
namespace FusedStep {

using Wide = UInt128;

inline constexpr std::uint64_t TopBit = std::uint64_t(1) << 63;

// The biased double exponents of the magnitudes taken: [2^-511, 2^512).
inline constexpr std::uint32_t LeastBiasedExponent = 1023 - 511;
inline constexpr std::uint32_t GreatestBiasedExponent = 1023 + 511;

// A zero has a zero significand and this exponent, far below any other, so
// that a sum shifts it out entirely.
inline constexpr std::int32_t ZeroExponent = -(1 << 20);

// sign * significand * 2^exponent, the significand's top bit set, or zero.
struct Value {
    std::uint64_t significand;
    std::int32_t exponent;
    std::uint32_t negative;
};

// Whether the double's biased exponent lies in [least, greatest], in one comparison.
inline bool BiasedExponentWithin(double v, std::uint32_t least, std::uint32_t greatest)
{
    const auto biased = static_cast<std::uint32_t>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF);
    return biased - least <= greatest - least;
}

inline bool Accepted(double v)
{
    return BiasedExponentWithin(v, LeastBiasedExponent, GreatestBiasedExponent);
}

// A double the step accepts.
inline Value Unpack(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return {(bits << 11) | TopBit, static_cast<std::int32_t>((bits >> 52) & 0x7FF) - 1086,
            static_cast<std::uint32_t>(bits >> 63)};
}

inline Value Negated(Value value)
{
    value.negative ^= 1;
    return value;
}

// A 128-bit value with its top bit set, times 2^exponent, rounded to 64 bits.
// Rounding decisions follow the chaotic orbit, so none of them branches.
inline Value Rounded(std::uint32_t negative, Wide wide, std::int32_t exponent)
{
    const auto low = static_cast<std::uint64_t>(wide);
    std::uint64_t high = static_cast<std::uint64_t>(wide >> 64);
    high += (low > TopBit) | ((low == TopBit) & (high & 1));
    // A carry out of all 64 bits leaves zero behind: the value is 2^64.
    const std::uint64_t carried = high == 0;
    return {high | (carried << 63), exponent + 64 + static_cast<std::int32_t>(carried), negative};
}

[[gnu::always_inline]] inline Value Product(const Value& left, const Value& right)
{
    const Wide wide = Wide(left.significand) * right.significand;
    // Two significands with their top bits set give 127 or 128 bits.
    const auto high = static_cast<std::uint64_t>(wide >> 64);
    const auto low = static_cast<std::uint64_t>(wide);
    const auto short127 = static_cast<int>(~high >> 63);
    const std::uint64_t normalHigh = (high << short127) | ((low >> 63) & static_cast<std::uint64_t>(short127));
    return Rounded(left.negative ^ right.negative, (Wide(normalHigh) << 64) | (low << short127),
                   left.exponent + right.exponent - short127);
}

// The two operands of a sum, the one with the larger exponent first. Which
// one that is follows the orbit: they are ordered by masks, not branches.
struct Ordered {
    std::uint64_t larger;
    std::uint64_t smaller;
    std::int32_t largerExponent;
    std::uint32_t distance;
    std::uint32_t largerNegative;
    bool subtracting;
};

[[gnu::always_inline]] inline Ordered Order(const Value& left, const Value& right)
{
    const std::uint64_t swap = -std::uint64_t(left.exponent < right.exponent);
    const std::uint64_t significands = (left.significand ^ right.significand) & swap;
    const auto exponents = (left.exponent ^ right.exponent) & static_cast<std::int32_t>(swap);
    const auto signs = (left.negative ^ right.negative) & static_cast<std::uint32_t>(swap);
    const std::int32_t largerExponent = left.exponent ^ exponents;
    return {left.significand ^ significands, right.significand ^ significands, largerExponent,
            static_cast<std::uint32_t>(largerExponent - (right.exponent ^ exponents)), left.negative ^ signs,
            left.negative != right.negative};
}

// Any two values, zeros and exponents far apart included; exact zero sums
// are +0, as in the x87's rounding to nearest.
[[gnu::cold, gnu::noinline]] inline Value GeneralSum(const Value& left, const Value& right)
{
    const Ordered o = Order(left, right);
    const auto distance = static_cast<int>(std::min<std::uint32_t>(o.distance, 127));
    // 62 guard bits below the significands leave the top bit for the sign of
    // the total; the bits shifted out of the smaller survive as a sticky bit.
    const Wide smallerWide = Wide(o.smaller) << 62;
    const bool dropped = (distance != 0) & ((smallerWide << ((128 - distance) & 127)) != 0);
    const Wide aligned = (smallerWide >> distance) | Wide(dropped);
    const Wide subtract = -Wide(o.subtracting);
    const Wide total = (Wide(o.larger) << 62) + ((aligned ^ subtract) - subtract);
    // Only operands of one exponent can give a negative total.
    const Wide flip = -(total >> 127);
    const Wide magnitude = (total ^ flip) - flip;
    if (magnitude == 0) [[unlikely]]
        return {0, ZeroExponent, 0};
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(magnitude));
    return Rounded(o.largerNegative ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(flip) & 1), magnitude << shift,
                   o.largerExponent - 62 - shift);
}

// The common case of a sum: exponents at most 62 apart, so that the smaller
// significand fits beside the larger exactly, and a total of 64 bits or more.
[[gnu::always_inline]] inline Value Sum(const Value& left, const Value& right)
{
    const Ordered o = Order(left, right);
    if (o.distance > 62) [[unlikely]]
        return GeneralSum(left, right);
    // The larger times 2^62 and the smaller times 2^(62 - distance), each as two words.
    const Wide largerWide = (Wide(o.larger >> 2) << 64) | (o.larger << 62);
    const Wide smallerWide =
        (Wide((o.smaller >> 1) >> (o.distance + 1)) << 64) | (o.smaller << (62 - o.distance));
    const Wide subtract = -Wide(o.subtracting);
    const Wide total = largerWide + ((smallerWide ^ subtract) - subtract);
    // Only operands of one exponent can give a negative total.
    const Wide flip = -(total >> 127);
    const Wide magnitude = (total ^ flip) - flip;
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    if (high == 0) [[unlikely]]
        return GeneralSum(left, right);
    const auto low = static_cast<std::uint64_t>(magnitude);
    const int shift = std::countl_zero(high);
    const std::uint64_t normalHigh = (high << shift) | ((low >> 1) >> (63 - shift));
    return Rounded(o.largerNegative ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(flip) & 1), (Wide(normalHigh) << 64) | (low << shift),
                   o.largerExponent - 62 - shift);
}

// 2^-count times the power of two at or below the magnitude of a normal double.
inline double UnitBelow(double value, int count)
{
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(value) & 0x7FF0000000000000) -
                                 (static_cast<std::uint64_t>(count) << 52));
}

// a - x rounded to extended and then to double, for a and x the step accepts.
// The hardware's difference rounds once, and the error of that rounding is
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

// The 64-bit root of a radicand in [2^126, 2^128), rounded to nearest, as a
// double estimate and one Newton step give it, and whether it lies too close
// to a half for them to decide its rounding.
struct RootEstimate {
    std::uint64_t root;
    bool undecided;
};

[[gnu::always_inline]] inline RootEstimate EstimatedRoot(Wide radicand)
{
    // A double estimate within 2^12 of the root, in [2^63, 2^64 - 2^11]: an
    // integer, as doubles of that size are.
    const auto high = static_cast<std::uint64_t>(radicand >> 64);
    const double estimate = std::min(
        std::sqrt(static_cast<double>(static_cast<std::int64_t>(high >> 1)) * 2.0) * 0x1p32, 0x1p64 - 0x1p11);
    const double halfReciprocal = 0x1p15 / estimate;
    const std::uint64_t first = static_cast<std::uint64_t>(static_cast<std::int64_t>(estimate - 0x1p63)) + TopBit;
    // One Newton step gives the root's distance from the estimate to within
    // 2^-35; rounding it rounds the root, unless it lies close to a half.
    const Wide remainder = radicand - Wide(first) * first;
    const double distance = static_cast<double>(SignedShiftRight(remainder, 16)) * halfReciprocal;
    const double biased = distance + 8192.5;
    const auto whole = static_cast<std::int64_t>(biased);
    const double fraction = biased - static_cast<double>(whole);
    return {first + static_cast<std::uint64_t>(whole - 8192), fraction < 0x1p-30 || fraction > 1 - 0x1p-30};
}

// The square root of the magnitude, rounded to 64 bits.
[[gnu::always_inline]] inline Value Root(const Value& value)
{
    // A zero goes through as a one, and comes out as the zero it was.
    const bool zero = value.significand == 0;
    const std::uint64_t significand = zero ? TopBit : value.significand;
    // The radicand as a 127- or 128-bit integer with an even power of two, so
    // that its integer square root has exactly 64 bits.
    const int shift = 64 - (value.exponent & 1);
    const Wide radicand = Wide(significand) << shift;
    RootEstimate estimate = EstimatedRoot(radicand);
    if (estimate.undecided) [[unlikely]]
        estimate.root = RoundedIntegerRoot(radicand, estimate.root);
    return {zero ? 0 : estimate.root, zero ? ZeroExponent : (value.exponent - shift) >> 1, 0};
}

// The nearest double, ties to even, of a value whose rounding is a normal double or zero.
inline double ToDouble(const Value& value)
{
    // The leading bit adds one to the biased exponent field, and a carry out
    // of the fraction moves into it.
    const std::uint64_t field = static_cast<std::uint64_t>(value.exponent + 63 + 1022) << 52;
    const std::uint64_t bits = (std::uint64_t(value.negative) << 63) | (field + RoundedOff(value.significand, 11));
    return std::bit_cast<double>(bits & -std::uint64_t(value.significand != 0));
}

// b*x - c rounded to extended, for operands the step accepts.
[[gnu::always_inline]] inline Value BXMinusC(const Value& b, const Value& x, double c)
{
    return Sum(Product(b, x), Negated(Unpack(c)));
}

// x <- y - t*sqrt|b*x - c|, y <- a - x for t = 1 or -1; false, and nothing
// changed, for operands outside the accepted range.
[[gnu::always_inline]] inline bool MapStep(double a, double b, double c, int t, double& x, double& y)
{
    if (!(Accepted(a) & Accepted(b) & Accepted(c) & Accepted(x) & Accepted(y) & ((t == 1) | (t == -1))))
        [[unlikely]]
        return false;
    const Value oldX = Unpack(x);
    const Value root = Root(BXMinusC(Unpack(b), oldX, c));
    // Subtracting t*root is adding root with the opposite sign.
    const Value subtrahend = {root.significand, root.exponent, static_cast<std::uint32_t>(t > 0)};
    const double newY = TwiceRoundedDifference(a, x);
    x = ToDouble(Sum(Unpack(y), subtrahend));
    y = newY;
    return true;
}

// Whether b*x - c, rounded, is negative; false, and nothing set, outside the accepted range.
inline bool BXMinusCNegative(double b, double x, double c, bool& negative)
{
    if (!(Accepted(b) & Accepted(x) & Accepted(c))) [[unlikely]]
        return false;
    negative = BXMinusC(Unpack(b), Unpack(x), c).negative != 0;
    return true;
}

// Zoom*v rounded to a 64-bit integer where the product is a half-integer as
// a double: the bits below the double's last place decide, and the product's
// rounding error gives them exactly. False for operands outside the accepted
// range and for a product of 1/2, where the extended format's unit halves.
[[gnu::cold, gnu::noinline]] inline bool HalfIntegerOffset(double zoom, double v, double product, double rounded,
                                                          std::int64_t& offset)
{
    if (!(Accepted(zoom) & Accepted(v)) || std::fabs(product) == 0.5)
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
