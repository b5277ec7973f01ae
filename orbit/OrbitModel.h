#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "ErrorFree.h"
#include "ExactStep.h"
#include "Extended.h"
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

// The software type takes its quick path on the hardware's doubles, where
// they round once for each operation.
template <typename Real>
inline constexpr bool Quick = std::is_same_v<Real, SoftExtended> && ErrorFree::DoublesRoundOnce;

// The arithmetic of one step, given the sign t = f(x): the new x uses the old
// y and the new y the old x; only the two results are rounded to double. The
// software type takes its quick step first, and the fused multiply-add with
// Fma, which the caller's processor must then have.
template <typename Real = Extended, bool Fma = ErrorFree::HardwareFma>
[[gnu::always_inline]] inline void MapStep(double a, double b, double c, int t, double& x, double& y)
{
    if constexpr (Quick<Real>) {
        if (!QuickStep::MapStep<Fma>(a, b, c, t, x, y)) [[unlikely]] {
            const StepResult exact = ExactSoftMapStep(a, b, c, t, x, y);
            x = exact.x;
            y = exact.y;
        }
    } else {
        ExactMapStep<Real>(a, b, c, t, x, y);
    }
}

// Where a coordinate is drawn: the extended product Zoom*v rounded to a 64-bit
// integer; false where that rounding is an invalid operation.
template <typename Real = Extended>
[[gnu::always_inline]] inline bool ScaledOffset(double zoom, double v, std::int64_t& offset)
{
    if constexpr (Quick<Real>) {
        if (QuickStep::ScaledOffset(zoom, v, offset)) [[likely]]
            return true;
        const OffsetResult exact = ExactSoftScaledOffset(zoom, v);
        offset = exact.offset;
        return exact.valid;
    } else {
        return TryRoundToInt64(Real(zoom) * v, offset);
    }
}

// Zoom*x and Zoom*y, each so rounded; false where either rounding is an
// invalid operation.
template <typename Real = Extended>
[[gnu::always_inline]] inline bool BothScaledOffsets(double zoom, double x, double y, std::int64_t& column,
                                                     std::int64_t& row)
{
    const bool columnValid = ScaledOffset<Real>(zoom, x, column);
    const bool rowValid = ScaledOffset<Real>(zoom, y, row);
    return columnValid && rowValid;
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
    if constexpr (Quick<Real>)
        if (std::isfinite(c)) [[likely]]
            return x >= c ? 1 : -1;
    return SignOf(XMinusC<Real>(x, c));
}

template <typename Real = Extended>
inline int SignOfBXMinusC(double b, double x, double c)
{
    if constexpr (Quick<Real>) {
        bool negative = false;
        if (QuickStep::BXMinusCNegative(b, x, c, negative)) [[likely]]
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
