/*
 * Handles the special operands of a software x87 extended number and its division, and packs such
 * a number into the sign, exponent and significand fields of the x87 format. Sums and quotients
 * with a NaN operand share one choice of which NaN survives. Division settles NaNs, infinities and
 * zeros first, so its integer arithmetic sees finite operands only.
 */
#include "SoftExtended.h"

SoftExtended::Encoding SoftExtended::X87Encoding() const
{
    const auto sign = static_cast<std::uint16_t>(negative ? 0x8000 : 0);
    switch (kind) {
    case Kind::Zero:
        return {sign, 0};
    case Kind::Finite:
        // The value is significand * 2^exponent with the significand's top bit set, so 63 moves
        // the binary point below that bit: 1.0 is 2^63 * 2^-63 and gets the biased exponent 16383.
        return {static_cast<std::uint16_t>(sign | (exponent + 63 + 16383)), significand};
    case Kind::Infinite:
    case Kind::NaN:
        break;
    }
    return {static_cast<std::uint16_t>(sign | 0x7FFF), significand};
}

// The x87's choice between NaN operands: the one with the larger significand,
// the positive one of two that differ only in sign.
SoftExtended SoftExtended::PropagatedNaN(const SoftExtended& left, const SoftExtended& right)
{
    if (left.kind != Kind::NaN)
        return right;
    if (right.kind != Kind::NaN)
        return left;
    if (left.significand != right.significand)
        return left.significand > right.significand ? left : right;
    return left.negative ? right : left;
}

// At least one operand must not be finite: two finite ones would fall through to the last line and
// return right.
SoftExtended SoftExtended::SpecialSum(const SoftExtended& left, const SoftExtended& right)
{
    if (left.kind == Kind::NaN || right.kind == Kind::NaN)
        return PropagatedNaN(left, right);
    if (left.kind == Kind::Infinite && right.kind == Kind::Infinite)
        return left.negative == right.negative ? left : DefaultNaN();
    if (left.kind == Kind::Infinite || right.kind == Kind::Zero)
        return left.kind == Kind::Zero ? Zero(left.negative && right.negative) : left;
    return right;
}

SoftExtended operator/(const SoftExtended& left, const SoftExtended& right)
{
    using Kind = SoftExtended::Kind;
    using Wide = SoftExtended::Wide;
    const bool negative = left.negative != right.negative;
    if (left.kind == Kind::NaN || right.kind == Kind::NaN)
        return SoftExtended::PropagatedNaN(left, right);
    if (left.kind == Kind::Infinite)
        return right.kind == Kind::Infinite ? SoftExtended::DefaultNaN() : SoftExtended::Infinity(negative);
    if (left.kind == Kind::Zero)
        return right.kind == Kind::Zero ? SoftExtended::DefaultNaN() : SoftExtended::Zero(negative);
    if (right.kind == Kind::Infinite)
        return SoftExtended::Zero(negative);
    if (right.kind == Kind::Zero)
        return SoftExtended::Infinity(negative);
    // The dividend is shifted so that the quotient has exactly 64 bits; the
    // remainder then decides the rounding, an exact half included.
    const int shift = left.significand >= right.significand ? 63 : 64;
    const Wide dividend = Wide(left.significand) << shift;
    std::uint64_t remainder;
    std::uint64_t quotient = Divide(dividend, right.significand, remainder);
    const Wide twiceRemainder = Wide(remainder) << 1;
    // For 1/3, the significands 2^63 and 3 * 2^62 take shift 64 and exponent -63 + 62 - 64 = -65;
    // the remainder 2^63, doubled, exceeds the divisor, so the quotient rounds up.
    std::int32_t exponent = left.exponent - right.exponent - shift;
    if (twiceRemainder > right.significand || (twiceRemainder == right.significand && (quotient & 1) != 0)) {
        if (++quotient == 0) {
            quotient = SoftExtended::TopBit;
            ++exponent;
        }
    }
    return {Kind::Finite, negative, quotient, exponent};
}
