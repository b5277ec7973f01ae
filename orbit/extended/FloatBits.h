#pragma once

#include <bit>
#include <cstdint>

// Bitwise operations on doubles where they live, in the floating-point
// registers: a mask or a sign there costs a cycle, where a round trip through
// the integer registers costs several on the step's chain. GCC's vector types
// keep the bits in those registers on every target.
namespace FloatBits {

typedef double Doubles __attribute__((vector_size(16)));
typedef std::uint64_t Words __attribute__((vector_size(16)));

inline constexpr std::uint64_t SignBit = std::uint64_t(1) << 63;

inline Words Bits(double value)
{
    return std::bit_cast<Words>(Doubles{value, 0});
}

inline double FromBits(Words bits)
{
    return std::bit_cast<Doubles>(bits)[0];
}

// The sign bit where v's own is clear, and nothing where it is set: the sign
// of -SignOf(v) for every v but -0, formed beside the chain in one operation.
inline Words NegatedSignOf(double v)
{
    return ~Bits(v) & Words{SignBit, 0};
}

// The value with only the bits of the mask kept.
inline double Masked(double value, std::uint64_t mask)
{
    return FromBits(Bits(value) & mask);
}

}
