#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "IntegerRoot.h"
#include "RoundedOff.h"
#include "UInt128.h"

// An extended real in software, for processors without the x87: a 64-bit
// significand, every result rounded to nearest with ties to even, and the x87's
// answers for zeros, infinities and NaNs. A finite value is
// sign * significand * 2^exponent with the significand's top bit set. The
// exponent may range wider than the x87's; every value the engine forms from
// doubles lies well inside that range, so the results are the x87's bit for bit.
class SoftExtended {
public:
    constexpr SoftExtended() = default;
    SoftExtended(double value);
    SoftExtended(int value) : SoftExtended(static_cast<std::int64_t>(value)) {}
    SoftExtended(std::int64_t value)
    {
        if (value == 0)
            return;
        negative = value < 0;
        const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        const int shift = std::countl_zero(magnitude);
        kind = Kind::Finite;
        significand = magnitude << shift;
        exponent = -shift;
    }

    // Rounds to the nearest double, ties to even, subnormals and overflow
    // to infinity included.
    explicit operator double() const;

    // The value in the x87's 80-bit format: sign and biased exponent, significand.
    struct Encoding {
        std::uint16_t signExponent;
        std::uint64_t significand;
        bool operator==(const Encoding&) const = default;
    };
    Encoding X87Encoding() const;

    friend SoftExtended operator*(const SoftExtended& left, const SoftExtended& right);
    friend SoftExtended operator/(const SoftExtended& left, const SoftExtended& right);
    friend SoftExtended operator-(const SoftExtended& left, const SoftExtended& right);
    friend SoftExtended operator-(const SoftExtended& value)
    {
        SoftExtended negated = value;
        negated.negative = !value.negative;
        return negated;
    }
    friend SoftExtended Abs(const SoftExtended& value)
    {
        SoftExtended absolute = value;
        absolute.negative = false;
        return absolute;
    }
    friend SoftExtended Sqrt(const SoftExtended& value);

    // Rounds to nearest, ties to even; false where the x87 gives its integer
    // indefinite: a NaN, an infinity, or a result outside the signed 64-bit range.
    friend bool TryRoundToInt64(const SoftExtended& value, std::int64_t& rounded);

private:
    enum class Kind : std::uint8_t { Zero, Finite, Infinite, NaN };
    using Wide = UInt128;

    static constexpr std::uint64_t TopBit = std::uint64_t(1) << 63;
    static constexpr std::uint64_t QuietBit = std::uint64_t(1) << 62;

    constexpr SoftExtended(Kind kind, bool negative, std::uint64_t significand, std::int32_t exponent)
        : significand(significand), exponent(exponent), kind(kind), negative(negative)
    {
    }

    static SoftExtended Zero(bool negative) { return {Kind::Zero, negative, 0, 0}; }
    static SoftExtended Infinity(bool negative) { return {Kind::Infinite, negative, TopBit, 0}; }
    // The x87's "real indefinite", its answer to an invalid operation.
    static SoftExtended DefaultNaN() { return {Kind::NaN, true, TopBit | QuietBit, 0}; }
    static SoftExtended PropagatedNaN(const SoftExtended& left, const SoftExtended& right);
    static SoftExtended Rounded(bool negative, Wide wide, std::int32_t exponent);
    static SoftExtended Sum(const SoftExtended& left, const SoftExtended& right);
    // A sum with a zero, an infinity or a NaN in it.
    static SoftExtended SpecialSum(const SoftExtended& left, const SoftExtended& right);

    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
    Kind kind = Kind::Zero;
    bool negative = false;
};

inline SoftExtended::SoftExtended(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    negative = (bits >> 63) != 0;
    const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7FF) {
        kind = fraction == 0 ? Kind::Infinite : Kind::NaN;
        significand = TopBit | (kind == Kind::NaN ? QuietBit : 0) | (fraction << 11);
    } else if (biased != 0) {
        kind = Kind::Finite;
        significand = TopBit | (fraction << 11);
        exponent = biased - 1086;
    } else if (fraction != 0) {
        kind = Kind::Finite;
        const int shift = std::countl_zero(fraction);
        significand = fraction << shift;
        exponent = -1074 - shift;
    }
}

// Normalises a nonzero wide value times 2^exponent and rounds it to 64 bits;
// the low bits hold everything below, a dropped part at least in their sticky
// lowest bit.
inline SoftExtended SoftExtended::Rounded(bool negative, Wide wide, std::int32_t exponent)
{
    const auto high = static_cast<std::uint64_t>(wide >> 64);
    const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(wide));
    wide <<= shift;
    std::uint64_t result = static_cast<std::uint64_t>(wide >> 64);
    const auto rest = static_cast<std::uint64_t>(wide);
    exponent += 64 - shift;
    // Rounding decisions follow the chaotic orbit: branch-free, they cost no
    // mispredictions.
    result += (rest > TopBit) | ((rest == TopBit) & (result & 1));
    if (result == 0) [[unlikely]] {
        result = TopBit;
        ++exponent;
    }
    return {Kind::Finite, negative, result, exponent};
}

inline SoftExtended operator*(const SoftExtended& left, const SoftExtended& right)
{
    using Kind = SoftExtended::Kind;
    const bool negative = left.negative != right.negative;
    if (left.kind == Kind::Finite && right.kind == Kind::Finite)
        return SoftExtended::Rounded(negative, SoftExtended::Wide(left.significand) * right.significand,
                                     left.exponent + right.exponent);
    if (left.kind == Kind::NaN || right.kind == Kind::NaN)
        return SoftExtended::PropagatedNaN(left, right);
    if (left.kind == Kind::Infinite || right.kind == Kind::Infinite) {
        if (left.kind == Kind::Zero || right.kind == Kind::Zero)
            return SoftExtended::DefaultNaN();
        return SoftExtended::Infinity(negative);
    }
    return SoftExtended::Zero(negative);
}

inline SoftExtended operator-(const SoftExtended& left, const SoftExtended& right)
{
    if (right.kind == SoftExtended::Kind::NaN)
        return SoftExtended::PropagatedNaN(left, right);
    return SoftExtended::Sum(left, -right);
}

inline SoftExtended SoftExtended::Sum(const SoftExtended& left, const SoftExtended& right)
{
    if (left.kind != Kind::Finite || right.kind != Kind::Finite) [[unlikely]]
        return SpecialSum(left, right);
    const bool leftLarger = left.exponent > right.exponent ||
                            (left.exponent == right.exponent && left.significand >= right.significand);
    const SoftExtended larger = leftLarger ? left : right;
    const SoftExtended smaller = leftLarger ? right : left;
    // 63 guard bits below the significands; a sum cannot overflow 128 bits.
    const Wide largerWide = Wide(larger.significand) << 63;
    Wide smallerWide = Wide(smaller.significand) << 63;
    const std::int32_t distance = larger.exponent - smaller.exponent;
    if (distance < 128) [[likely]] {
        const bool dropped = (distance != 0) & ((smallerWide << ((128 - distance) & 127)) != 0);
        smallerWide = (smallerWide >> distance) | Wide(dropped);
    } else
        smallerWide = 1;
    // The signs follow the orbit too: subtracting is adding the two's complement.
    const Wide subtract = -Wide(larger.negative != smaller.negative);
    const Wide total = largerWide + ((smallerWide ^ subtract) - subtract);
    if (total == 0) [[unlikely]]
        return Zero(false);
    return Rounded(larger.negative, total, larger.exponent - 63);
}

inline SoftExtended Sqrt(const SoftExtended& value)
{
    using Kind = SoftExtended::Kind;
    using Wide = SoftExtended::Wide;
    if (value.kind == Kind::Zero || value.kind == Kind::NaN)
        return value;
    if (value.negative)
        return SoftExtended::DefaultNaN();
    if (value.kind == Kind::Infinite)
        return value;
    // The radicand as a 127- or 128-bit integer with an even power of two, so
    // its integer square root has exactly 64 bits.
    const int shift = (value.exponent & 1) != 0 ? 63 : 64;
    const Wide radicand = Wide(value.significand) << shift;
    const std::int32_t exponent = (value.exponent - shift) / 2;
    // A double estimate within a few thousand of the root, one correction step,
    // then exact integer checks.
    const double estimate = std::sqrt(static_cast<double>(static_cast<std::uint64_t>(radicand >> 64))) * 0x1p32;
    const double halfReciprocal = 0.5 / estimate;
    std::uint64_t root = estimate >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(estimate);
    const Wide remainder = radicand - Wide(root) * root;
    const double approximateRemainder = static_cast<double>(SignedShiftRight(remainder, 64)) * 0x1p64 +
                                        static_cast<double>(static_cast<std::uint64_t>(remainder));
    root += static_cast<std::int64_t>(approximateRemainder * halfReciprocal);
    root = RoundedIntegerRoot(radicand, root);
    return {Kind::Finite, false, root, exponent};
}

inline SoftExtended::operator double() const
{
    const std::uint64_t sign = std::uint64_t(negative) << 63;
    switch (kind) {
    case Kind::Zero:
        return std::bit_cast<double>(sign);
    case Kind::Infinite:
        return std::bit_cast<double>(sign | 0x7FF0000000000000);
    case Kind::NaN:
        return std::bit_cast<double>(sign | 0x7FF8000000000000 | ((significand & ~(TopBit | QuietBit)) >> 11));
    case Kind::Finite:
        break;
    }
    const std::int32_t top = exponent + 63;
    if (top > 1023)
        return std::bit_cast<double>(sign | 0x7FF0000000000000);
    // Bits dropped below the double's last place; a subnormal keeps fewer.
    const std::int32_t dropped = top >= -1022 ? 11 : 11 + (-1022 - top);
    if (dropped > 64)
        return std::bit_cast<double>(sign);
    // The leading bit of a normal value adds one to the biased exponent field,
    // and a carry out of the fraction moves into it, up to infinity.
    const std::uint64_t biased = top >= -1022 ? static_cast<std::uint64_t>(top + 1022) : 0;
    return std::bit_cast<double>(sign | ((biased << 52) + RoundedOff(significand, dropped)));
}

inline bool TryRoundToInt64(const SoftExtended& value, std::int64_t& rounded)
{
    using Kind = SoftExtended::Kind;
    rounded = value.kind == Kind::Zero ? 0 : INT64_MIN;
    if (value.kind == Kind::Zero)
        return true;
    if (value.kind != Kind::Finite)
        return false;
    // From 2^63 up only -2^63 itself is in range.
    if (value.exponent >= 0)
        return value.exponent == 0 && value.significand == SoftExtended::TopBit && value.negative;
    // Below 2^-1 in magnitude, the value rounds to zero.
    const std::uint64_t magnitude = value.exponent < -64 ? 0 : RoundedOff(value.significand, -value.exponent);
    if (magnitude > SoftExtended::TopBit || (magnitude == SoftExtended::TopBit && !value.negative))
        return false;
    rounded = value.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}
