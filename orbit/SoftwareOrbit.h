#pragma once

#include <cstdint>

#include "ExactStep.h"
#include "OrbitModel.h"
#include "QuickStep.h"

// The orbit on the software type as a loop takes it, step after step, with
// a, b and c fixed, x and y in registers: the quick step where a, b, c and x
// are taken, the exact one elsewhere. a, b and c are checked once, x only
// after an exact step, since the quick step's x is always taken. With Fma,
// the quick step takes the fused multiply-add, which the caller's processor
// must then have.
template <bool Fma>
class SoftwareOrbit {
public:
    // Where the orbit starts, as the x87's orbit takes it (X87Step.h).
    struct Memory {
        Memory(double a, double b, double c, double x, double y) : a(a), b(b), c(c), x(x), y(y) {}
        double a;
        double b;
        double c;
        double x;
        double y;
    };

    explicit SoftwareOrbit(const Memory& start)
        : a(start.a), b(start.b), c(start.c), x(start.x), y(start.y),
          parametersTaken(QuickStep::Taken(a) & QuickStep::Taken(b) & QuickStep::Taken(c)),
          xTaken(QuickStep::Taken(x))
    {
    }

    double X() const { return x; }
    double Y() const { return y; }

    // x <- y - t*sqrt|b*x - c|, y <- a - x for t = f(x).
    [[gnu::always_inline]] void Step(int t)
    {
        if constexpr (Quick<SoftExtended>)
            if (parametersTaken & xTaken & ((t == 1) | (t == -1))) [[likely]]
                if (QuickStep::StepTaken<Fma>(a, b, c, t, x, y)) [[likely]]
                    return;
        const StepResult exact = ExactSoftMapStep(a, b, c, t, x, y);
        x = exact.x;
        y = exact.y;
        xTaken = QuickStep::Taken(x);
        ++exactSteps;
    }

    [[gnu::always_inline]] void StepBySignOfX() { Step(SignOf(x)); }

    // Zoom*x and Zoom*y, each extended and rounded to a 64-bit integer;
    // false where a rounding is an invalid operation.
    bool ScaledOffsets(double zoom, std::int64_t& column, std::int64_t& row) const
    {
        const bool columnValid = ScaledOffset<SoftExtended>(zoom, x, column);
        const bool rowValid = ScaledOffset<SoftExtended>(zoom, y, row);
        return columnValid && rowValid;
    }

    // The steps the exact step took, where the quick one was not certain.
    std::int64_t ExactSteps() const { return exactSteps; }

private:
    double a;
    double b;
    double c;
    double x;
    double y;
    bool parametersTaken;
    bool xTaken;
    std::int64_t exactSteps = 0;
};
