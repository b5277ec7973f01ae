#pragma once

#include <cstdint>

#include "ColourRef.h"

// Steps the orbit and draws its points into the attached host's drawing area,
// handing over to the host at every tenth step, until a hand-over ends with
// PlotState.StopFlag set. Entered while a run is active it only moves the figure.
void PlotLoop();

// Whether a plotting run is active.
bool PlotRunActive();

// The colour of the point of step n (0 to 2147483646).
inline ColourValue PointColour(std::int32_t n)
{
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) << 5);
    return shifted % 2147483647;
}
