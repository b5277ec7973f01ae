#pragma once

#include <bit>
#include <cstdint>

#include "ExactStep.h"
#include "OrbitModel.h"
#include "QuickStep.h"

// The orbit on the software type as a loop takes it, step after step, with
// a, b and c fixed, x and y in registers: the quick step where a, b, c and x
// are taken, the exact one elsewhere. a, b and c are checked once, x only
// after an exact step, since the quick step's x is always taken. Each quick
// step hands the next the radicand it formed from an s near the new x, so
// that the next root need not wait for x (QuickStep.h). With Fma, the quick step takes the
// fused multiply-add, which the caller's processor must then have.
template <bool Fma>
class SoftwareOrbit {
public:
    // Where the orbit starts.
    struct Start {
        Start(double a, double b, double c, double x, double y) : a(a), b(b), c(c), x(x), y(y) {}
        double a;
        double b;
        double c;
        double x;
        double y;
    };

    explicit SoftwareOrbit(const Start& start)
        : a(start.a), b(start.b), c(start.c), x(start.x), y(start.y),
          parametersTaken(QuickStep::ParametersTaken(a, b, c)), xTaken(XTaken(x)),
          radicand(QuickStep::RadicandFrom<Fma>(b, c, x))
    {
    }

    double X() const { return x; }
    double Y() const { return y; }

    // x <- y - t*sqrt|b*x - c|, y <- a - x for t = f(x).
    [[gnu::always_inline]] void Step(int t)
    {
        if constexpr (Quick<SoftExtended>)
            if (parametersTaken & xTaken & QuickStep::SignTaken(t)) [[likely]]
                if (QuickStep::StepTaken<Fma>(a, b, c, QuickStep::NegatedSign(t), x, y, radicand)) [[likely]]
                    return;
        StepExactly(t);
    }

    // The same for t the sign of x, as a sign bit: the root's operand does
    // not wait for x, and t is given to the root only once it is there.
    [[gnu::always_inline]] void StepBySignOfX()
    {
        if constexpr (Quick<SoftExtended>)
            if (parametersTaken & xTaken) [[likely]]
                if (QuickStep::StepTaken<Fma>(a, b, c, FloatBits::NegatedSignOf(x), x, y, radicand)) [[likely]]
                    return;
        StepExactly(SignOf(x));
    }

    // Zoom*x and Zoom*y, each extended and rounded to a 64-bit integer;
    // false where a rounding is an invalid operation.
    bool ScaledOffsets(double zoom, std::int64_t& column, std::int64_t& row) const
    {
        return BothScaledOffsets<SoftExtended>(zoom, x, y, column, row);
    }

    // The steps the exact step took, where the quick one was not certain.
    std::int64_t ExactSteps() const { return exactSteps; }

private:
    // x taken by the quick step, but for -0, whose sign the sign bit would
    // tell wrong: only the start or an exact step gives it, as a quick step
    // declines a zero.
    static bool XTaken(double x) { return QuickStep::Taken(x) & (std::bit_cast<std::uint64_t>(x) != FloatBits::SignBit); }

    // Out of line only in the exact step itself, which takes and gives
    // values, so that the loop keeps the orbit in registers.
    [[gnu::always_inline]] void StepExactly(int t)
    {
        const StepResult exact = ExactFallbackMapStep(a, b, c, t, x, y);
        x = exact.x;
        y = exact.y;
        xTaken = XTaken(x);
        radicand = QuickStep::RadicandFrom<Fma>(b, c, x);
        ++exactSteps;
    }

    double a;
    double b;
    double c;
    double x;
    double y;
    bool parametersTaken;
    bool xTaken;
    QuickStep::Radicand radicand;
    std::int64_t exactSteps = 0;
};
