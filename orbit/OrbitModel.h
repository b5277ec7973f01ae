#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "ErrorFree.h"
#include "Extended.h"
#include "FusedStep.h"
#include "QuickStep.h"

// A sign function of the map: -1 or +1 by the sign of its argument.
using SignFunction = int (*)(double x);

// The whole state of the drawing, shared by the plotting run and the window's
// handlers. There is exactly one, PlotState, for the life of the process.
struct PlotStateRecord {
    double a = 0;
    double b = 0;
    double c = 0;
    double x = 0;
    double y = 0;
    SignFunction FormulaFn = nullptr;
    double Zoom = 1.0;
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;
    std::int32_t StepCount = 0;
    bool StopFlag = false;
};

extern PlotStateRecord PlotState;

// Start values of the orbit and the centre of a drawing area of the given size.
void InitPlotState(std::int32_t width, std::int32_t height);

// One step of x <- y - f(x)*sqrt|b*x - c|, y <- a - x in extended precision.
void StepOrbit();

// The software type's arithmetic is fused wherever the operands allow it, on
// the hardware's doubles where they round once for each operation.
template <typename Real>
inline constexpr bool Fused = std::is_same_v<Real, SoftExtended> && ErrorFree::DoublesRoundOnce;

// The arithmetic of one step, given the sign t = f(x), in the type itself.
template <typename Real>
inline void GeneralMapStep(double a, double b, double c, int t, double& x, double& y)
{
    const double oldX = x;
    const Real root = Sqrt(Abs(Real(b) * oldX - c));
    x = static_cast<double>(y - t * root);
    y = static_cast<double>(Real(a) - oldX);
}

// The software step where the quick one is not certain of its answer: out of
// the run's loop, which it would only crowd. It takes and gives values, so
// that the loop can keep x and y in registers.
struct StepResult {
    double x;
    double y;
};

[[gnu::cold, gnu::noinline]] inline StepResult ExactSoftMapStep(double a, double b, double c, int t, double x, double y)
{
    if (!FusedStep::MapStep(a, b, c, t, x, y))
        GeneralMapStep<SoftExtended>(a, b, c, t, x, y);
    return {x, y};
}

// The arithmetic of one step, given the sign t = f(x): the new x uses the old
// y and the new y the old x; only the two results are rounded to double. The
// software type takes the fused multiply-add with Fma, which the caller's
// processor must then have.
template <typename Real = Extended, bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline void MapStep(double a, double b, double c, int t, double& x, double& y)
{
    if constexpr (Fused<Real>) {
        if (!QuickStep::MapStep<Fma>(a, b, c, t, x, y)) [[unlikely]] {
            const StepResult exact = ExactSoftMapStep(a, b, c, t, x, y);
            x = exact.x;
            y = exact.y;
        }
    } else {
        GeneralMapStep<Real>(a, b, c, t, x, y);
    }
}

// The general software type's rounding of the product, out of the run's
// loop, with the offset as a value for the same reason as the step's.
struct OffsetResult {
    std::int64_t offset;
    bool valid;
};

[[gnu::cold, gnu::noinline]] inline OffsetResult GeneralSoftScaledOffset(double zoom, double v)
{
    OffsetResult result{};
    result.valid = TryRoundToInt64(SoftExtended(zoom) * v, result.offset);
    return result;
}

// Where a coordinate is drawn: the extended product Zoom*v rounded to a 64-bit
// integer; false where that rounding is an invalid operation.
template <typename Real = Extended>
[[gnu::always_inline]] inline bool ScaledOffset(double zoom, double v, std::int64_t& offset)
{
    if constexpr (Fused<Real>) {
        if (FusedStep::ScaledOffset(zoom, v, offset)) [[likely]]
            return true;
        const OffsetResult general = GeneralSoftScaledOffset(zoom, v);
        offset = general.offset;
        return general.valid;
    } else {
        return TryRoundToInt64(Real(zoom) * v, offset);
    }
}

// Zero, negative zero included, counts as non-negative.
inline int SignOf(double v)
{
    return v >= 0 ? 1 : -1;
}

// The arguments whose sign the sign functions take, rounded to double.
template <typename Real = Extended>
inline double XMinusC(double x, double c)
{
    return static_cast<double>(Real(x) - c);
}

template <typename Real = Extended>
inline double BXMinusC(double b, double x, double c)
{
    return static_cast<double>(Real(b) * x - c);
}

// The signs the sign functions take. The difference of a double and a finite
// c rounds to the sign of the exact difference, zero to +0, never to -0.
template <typename Real = Extended>
inline int SignOfXMinusC(double x, double c)
{
    if constexpr (Fused<Real>)
        if (std::isfinite(c)) [[likely]]
            return x >= c ? 1 : -1;
    return SignOf(XMinusC<Real>(x, c));
}

template <typename Real = Extended>
inline int SignOfBXMinusC(double b, double x, double c)
{
    if constexpr (Fused<Real>) {
        bool negative;
        if (QuickStep::BXMinusCNegative(b, x, c, negative) || FusedStep::BXMinusCNegative(b, x, c, negative))
            [[likely]]
            return negative ? -1 : 1;
    }
    return SignOf(BXMinusC<Real>(b, x, c));
}

// The labels the sign functions show. One object each, so that an unchanged
// label is known by its address wherever it is written from.
inline constexpr char LabelX[] = "x";
inline constexpr char LabelXc[] = "xc";
inline constexpr char LabelBxc[] = "bxc";

int SignPlain(double x);
int SignX(double x);
int SignXc(double x);
int SignBxc(double x);
