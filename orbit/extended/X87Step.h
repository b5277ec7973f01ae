#pragma once

#include <bit>
#include <cstdint>

#include "ExactStep.h"

#if SALTINO_X87

// The orbit on the x87 as a loop takes it, step after step, with a, b and c
// fixed. The chain from one x to the next is the product, the difference,
// the root, the final difference and the rounding to double, and nothing
// else:
// - The sign t never waits on that chain, and never branches. The step
//   computes t*(t*y - root) in place of y - t*root: the extended format
//   rounds symmetrically, so the two are the same double but where that
//   difference is zero or not a number (there -0 and +0, or the NaN's sign,
//   may differ). The loop keeps t*x, for t the last step's sign, whose
//   product with t*b is b*x exactly, so that no sign is applied on the chain
//   itself; x is that value with its sign bit flipped back, formed beside
//   the chain. t*b and t*y are each one of two values kept in memory, chosen
//   by an index, so that the x87 loads them as operands.
// - t*x stays in the x87's register: it is rounded to 53 bits there, by a
//   subtraction of zero under a control word of 53-bit precision, which
//   takes half the time of a store and a load. That rounding keeps the
//   extended format's range of exponents, so it gives the double only for a
//   normal one; the double is stored beside the chain all the same, and a
//   zero, a subnormal, the least normal, an infinity or a NaN is taken again
//   the plain way.
class X87Orbit {
    static constexpr std::uint16_t PrecisionControl = 0x0300;
    static constexpr std::uint16_t Precision53 = 0x0200;

public:
    // What the x87 takes as operands from memory, and x as a double: apart
    // from the orbit, so that the orbit's register stays one.
    struct Memory {
        Memory(double a, double b, double c, double x, double y)
            : a(a), c(c), signedB{b, -b}, x(x), roundedSignedX(x), signedY{y, -y}
        {
            asm("fnstcw %0" : "=m"(extendedPrecision));
            doublePrecision = static_cast<std::uint16_t>((extendedPrecision & ~PrecisionControl) | Precision53);
        }

        double a;
        double c;
        double signedB[2];
        double x;
        double roundedSignedX;
        unsigned flipped = 0;
        double signedY[2];
        std::uint16_t extendedPrecision;
        std::uint16_t doublePrecision;
    };

    explicit X87Orbit(Memory& memory) : memory(memory), signedX(memory.x) {}

    double X() const { return memory.x; }
    double Y() const { return memory.signedY[0]; }

    // x <- y - t*sqrt|b*x - c|, y <- a - x for t = f(x).
    [[gnu::always_inline]] void Step(int t) { Step<true>(t < 0, t); }

    // The same for t the sign of x, taken from its bits: zeros count as
    // non-negative. Where x is a NaN, so are both new values, and the same
    // ones whatever t is.
    [[gnu::always_inline]] void StepBySignOfX()
    {
        const unsigned negative = std::bit_cast<std::uint64_t>(memory.x) > SignBit;
        Step<false>(negative, 1 - 2 * static_cast<int>(negative));
    }

    // The x87's registers do not survive a call: a loop that makes one, now
    // and then, takes t*x again from memory after it, so that the register
    // is free across the call and need not be stored at every step.
    void TakeAgainAfterCall() { signedX = memory.roundedSignedX; }

    // Zoom*x and Zoom*y, each extended and rounded to a 64-bit integer, as
    // the x87's FISTP rounds; false where a rounding is an invalid operation.
    bool ScaledOffsets(const double& zoom, std::int64_t& column, std::int64_t& row) const
    {
        // The two stack registers this takes are kept free by the clobbers.
        asm("fldl %[zoom]\n\t"
            "fld %%st(0)\n\t"
            "fmull %[x]\n\t"
            "fistpll %[column]\n\t"
            "fmull %[y]\n\t"
            "fistpll %[row]"
            : [column] "=m"(column), [row] "=m"(row)
            : [zoom] "m"(zoom), [x] "m"(memory.x), [y] "m"(memory.signedY[0])
            : "st(6)", "st(7)");
        // The integer indefinite also stands for -2^63 itself.
        if ((column == INT64_MIN) | (row == INT64_MIN)) [[unlikely]]
            return BothInRange(zoom, column, row);
        return true;
    }

private:
    // With AnyT, t may be other than 1 or -1, and is then taken the plain way.
    template <bool AnyT>
    [[gnu::always_inline]] void Step(unsigned negative, int t)
    {
        Memory& m = memory;
        const double oldX = m.x;
        const double oldY = m.signedY[0];
        asm("fmull %[b]\n\t"
            "fsubl %[c]\n\t"
            "fabs\n\t"
            "fsqrt\n\t"
            "fsubrl %[y]\n\t"
            "fldcw %[doublePrecision]\n\t"
            "fsubl %[zero]\n\t"
            "fldcw %[extendedPrecision]\n\t"
            "fstl %[rounded]"
            : "+t"(signedX), [rounded] "=m"(m.roundedSignedX)
            : [b] "m"(m.signedB[m.flipped]), [c] "m"(m.c), [y] "m"(m.signedY[negative]), [zero] "m"(Zero),
              [doublePrecision] "m"(m.doublePrecision), [extendedPrecision] "m"(m.extendedPrecision));
        // The stack register this takes is kept free by the clobber.
        asm("fldl %[a]\n\t"
            "fsubl %[x]\n\t"
            "fstl %[y]\n\t"
            "fchs\n\t"
            "fstpl %[negatedY]"
            : [y] "=m"(m.signedY[0]), [negatedY] "=m"(m.signedY[1])
            : [a] "m"(m.a), [x] "m"(m.x)
            : "st(7)");
        const auto bits = std::bit_cast<std::uint64_t>(m.roundedSignedX);
        m.flipped = negative;
        m.x = std::bit_cast<double>(bits ^ (std::uint64_t(negative) << 63));
        // All but normal doubles, and +-2^-1022 too: the register's value may
        // lie just below it, a 53-bit value with the wide exponent that the
        // store rounds again, up to 2^-1022 on a tie, where the x87's value
        // rounded once to the subnormal below. The magnitude's bits less those
        // of 2^-1022 and one wrap round, or reach those of infinity less them.
        constexpr std::uint64_t Least = (std::uint64_t(1) << 53) + 1;
        if ((((bits << 1) - Least) >= (std::uint64_t(0x7FF) << 53) - Least) | (AnyT && t * t != 1)) [[unlikely]]
            StepPlainly(t, oldX, oldY);
    }

    static constexpr std::uint64_t SignBit = std::uint64_t(1) << 63;
    static constexpr double Zero = 0;

    // The rare paths make no call: across one the register would have to be
    // stored, on every path.
    bool BothInRange(double zoom, std::int64_t& column, std::int64_t& row) const
    {
        return TryRoundToInt64(static_cast<long double>(zoom) * memory.x, column) &&
               TryRoundToInt64(static_cast<long double>(zoom) * memory.signedY[0], row);
    }

    void StepPlainly(int t, double x, double y)
    {
        ExactMapStep<long double>(memory.a, memory.signedB[0], memory.c, t, x, y);
        memory.x = memory.roundedSignedX = x;
        signedX = x;
        memory.flipped = 0;
        memory.signedY[0] = y;
        memory.signedY[1] = -y;
    }

    Memory& memory;
    // t*x, a double, in the x87's register between steps.
    long double signedX;
};

#endif
