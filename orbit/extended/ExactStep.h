#pragma once

#include <cstdint>

#include "Extended.h"

// The map's step and the point's rounding in the extended type itself, every
// operation rounded as the x87 rounds it: the x87's own, and the software
// type's, which is where its quick path (QuickStep.h) is not certain of its
// answer.

// One step given the sign t = f(x): the new x uses the old y and the new y
// the old x; only the two results are rounded to double.
template <typename Real>
inline void ExactMapStep(double a, double b, double c, int t, double& x, double& y)
{
    const double oldX = x;
    const Real root = Sqrt(Abs(Real(b) * oldX - c));
    x = static_cast<double>(y - t * root);
    y = static_cast<double>(Real(a) - oldX);
}

// A step's new x and y, as a value: a step taken out of a loop, which it
// would only crowd, takes and gives values, so that the loop can keep its
// own in registers.
struct StepResult {
    double x;
    double y;
};

// The software type's step where the quick one is not certain of its answer.
[[gnu::cold, gnu::noinline]] inline StepResult ExactSoftMapStep(double a, double b, double c, int t, double x, double y)
{
    ExactMapStep<SoftExtended>(a, b, c, t, x, y);
    return {x, y};
}

// The exact step behind the run's software orbit: where the build steps with
// the x87 too, the x87's own, about a quarter of the software type's time.
[[gnu::cold, gnu::noinline]] inline StepResult ExactFallbackMapStep(double a, double b, double c, int t, double x,
                                                                  double y)
{
#if SALTINO_X87 && !SALTINO_SOFT_EXTENDED
    ExactMapStep<long double>(a, b, c, t, x, y);
#else
    ExactMapStep<SoftExtended>(a, b, c, t, x, y);
#endif
    return {x, y};
}

// The software type's rounding of the point's product, out of the loop too,
// with the offset as a value for the same reason.
struct OffsetResult {
    std::int64_t offset;
    bool valid;
};

[[gnu::cold, gnu::noinline]] inline OffsetResult ExactSoftScaledOffset(double zoom, double v)
{
    OffsetResult result{};
    result.valid = TryRoundToInt64(SoftExtended(zoom) * v, result.offset);
    return result;
}
