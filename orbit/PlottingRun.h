#pragma once

#include <cstdint>
#include <optional>

#include "ArithmeticChooser.h"
#include "ColourRef.h"

// Steps the orbit and draws its points into the attached host's drawing area,
// handing over to the host at every tenth step, until a hand-over ends with
// PlotState.StopFlag set. Entered while a run is active it only moves the figure.
void PlotLoop();

// Whether a plotting run is active.
bool PlotRunActive();

// Whether this build's run can step with the arithmetic: the x87 in the x87
// build, the software type in the software build and, where doubles round
// once for each operation, in the x87 build too.
bool RunCanStepWith(Arithmetic arithmetic);

// The arithmetic of the runs from now on, which the run must be able to step
// with; or, by default, the run's own choice: where it can step with both and
// the processor has the fused multiply-add, whichever it measures faster,
// and elsewhere the build's own.
void SetRunArithmetic(std::optional<Arithmetic> arithmetic);

// The steps the latest run has taken with the arithmetic, counted by the
// code that took them.
std::int64_t RunStepsWith(Arithmetic arithmetic);

// Of the latest run's software steps, those its quick step was not certain
// of, which the exact step took.
std::int64_t RunExactSoftwareSteps();

// The step rate, in steps a second, that the latest run measured for the
// arithmetic in the latest trial its chooser completed; 0 where none did.
double RunMeasuredRate(Arithmetic arithmetic);

// The colour of the point of step n (0 to 2147483646): n * 32 in 32 bits, its
// remainder by 2147483647 with the sign of the dividend. Every multiple of 32
// but -2147483648 already lies within the divisor, and that one gives -1.
inline ColourValue PointColour(std::int32_t n)
{
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) << 5);
    return shifted == INT32_MIN ? -1 : shifted;
}
