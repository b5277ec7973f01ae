#pragma once

#include <cstdint>

// An unsigned 128-bit integer that wraps round as the built-in integers do.
// 64-bit targets have one of their own; on the others (armhf, i386) it is two
// 64-bit words with the same operators, its products made from 32-bit halves.
class PortableUInt128 {
public:
    constexpr PortableUInt128() = default;
    constexpr PortableUInt128(std::uint64_t low) : low(low) {}
    constexpr PortableUInt128(std::uint64_t high, std::uint64_t low) : low(low), high(high) {}

    constexpr explicit operator std::uint64_t() const { return low; }
    constexpr std::uint64_t High() const { return high; }

    friend constexpr PortableUInt128 operator+(PortableUInt128 left, PortableUInt128 right)
    {
        const std::uint64_t low = left.low + right.low;
        return {left.high + right.high + (low < left.low), low};
    }
    friend constexpr PortableUInt128 operator-(PortableUInt128 left, PortableUInt128 right)
    {
        return {left.high - right.high - (left.low < right.low), left.low - right.low};
    }
    friend constexpr PortableUInt128 operator-(PortableUInt128 value) { return PortableUInt128() - value; }
    friend constexpr PortableUInt128 operator^(PortableUInt128 left, PortableUInt128 right)
    {
        return {left.high ^ right.high, left.low ^ right.low};
    }
    friend constexpr PortableUInt128 operator|(PortableUInt128 left, PortableUInt128 right)
    {
        return {left.high | right.high, left.low | right.low};
    }
    // The low 128 bits of the product.
    friend constexpr PortableUInt128 operator*(PortableUInt128 left, PortableUInt128 right)
    {
        const PortableUInt128 lows = Product(left.low, right.low);
        return {lows.high + left.low * right.high + left.high * right.low, lows.low};
    }
    // Shifts by 0 to 127 bits.
    friend constexpr PortableUInt128 operator<<(PortableUInt128 value, int count)
    {
        if (count >= 64)
            return {value.low << (count - 64), 0};
        if (count == 0)
            return value;
        return {(value.high << count) | (value.low >> (64 - count)), value.low << count};
    }
    friend constexpr PortableUInt128 operator>>(PortableUInt128 value, int count)
    {
        if (count >= 64)
            return {0, value.high >> (count - 64)};
        if (count == 0)
            return value;
        return {value.high >> count, (value.low >> count) | (value.high << (64 - count))};
    }
    friend constexpr PortableUInt128& operator<<=(PortableUInt128& value, int count) { return value = value << count; }

    friend constexpr bool operator==(PortableUInt128, PortableUInt128) = default;
    friend constexpr bool operator<(PortableUInt128 left, PortableUInt128 right)
    {
        return left.high < right.high || (left.high == right.high && left.low < right.low);
    }
    friend constexpr bool operator>(PortableUInt128 left, PortableUInt128 right) { return right < left; }
    friend constexpr bool operator<=(PortableUInt128 left, PortableUInt128 right) { return !(right < left); }

    // The full product of two 64-bit values, from four products of 32-bit halves.
    static constexpr PortableUInt128 Product(std::uint64_t left, std::uint64_t right)
    {
        const auto half = [](std::uint64_t value, int which) {
            return static_cast<std::uint32_t>(value >> (32 * which));
        };
        const std::uint64_t lowLow = std::uint64_t(half(left, 0)) * half(right, 0);
        const std::uint64_t lowHigh = std::uint64_t(half(left, 0)) * half(right, 1);
        const std::uint64_t highLow = std::uint64_t(half(left, 1)) * half(right, 0);
        const std::uint64_t highHigh = std::uint64_t(half(left, 1)) * half(right, 1);
        // Below 3 * 2^32: the sum cannot overflow.
        const std::uint64_t middle = (lowLow >> 32) + half(lowHigh, 0) + half(highLow, 0);
        return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | half(lowLow, 0)};
    }

private:
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

#if defined(__SIZEOF_INT128__)
using UInt128 = unsigned __int128;

// The low 64 bits of the value, read as a two's complement number, shifted
// right by 0 to 127 bits with its sign.
constexpr std::int64_t SignedShiftRight(UInt128 value, int count)
{
    return static_cast<std::int64_t>(static_cast<__int128>(value) >> count);
}

// The quotient and remainder of a dividend by a divisor greater than its top 64 bits.
constexpr std::uint64_t Divide(UInt128 dividend, std::uint64_t divisor, std::uint64_t& remainder)
{
    remainder = static_cast<std::uint64_t>(dividend % divisor);
    return static_cast<std::uint64_t>(dividend / divisor);
}
#else
using UInt128 = PortableUInt128;
#endif

constexpr std::int64_t SignedShiftRight(PortableUInt128 value, int count)
{
    // Below 64 the shifted-in sign bits lie above the low 64 bits.
    if (count >= 64)
        return static_cast<std::int64_t>(value.High()) >> (count - 64);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value >> count));
}

// Long division, a bit at a time: only a division of the extended type comes here.
constexpr std::uint64_t Divide(PortableUInt128 dividend, std::uint64_t divisor, std::uint64_t& remainder)
{
    std::uint64_t partial = dividend.High();
    const auto low = static_cast<std::uint64_t>(dividend);
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carried = (partial >> 63) != 0;
        partial = (partial << 1) | ((low >> bit) & 1);
        quotient <<= 1;
        if (carried || partial >= divisor) {
            partial -= divisor;
            quotient |= 1;
        }
    }
    remainder = partial;
    return quotient;
}
