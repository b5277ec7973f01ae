#pragma once

#include <cstddef>
#include <cstdint>

#include "ColourRef.h"

// The memory the plotting run draws into: 32-bit pixels, row by row.
struct PixelTarget {
    std::uint32_t* bits = nullptr;
    std::ptrdiff_t stride = 0;  // pixels from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* systemColours = nullptr;  // SystemColourTableSize entries
};

// Sets one pixel; a pixel outside the target is dropped.
inline void WritePixel(const PixelTarget& target, std::int32_t column, std::int32_t row,
                       ColourValue colour)
{
    if (static_cast<std::uint32_t>(column) < static_cast<std::uint32_t>(target.width)
        && static_cast<std::uint32_t>(row) < static_cast<std::uint32_t>(target.height))
        target.bits[row * target.stride + column] = ColourToArgb(colour, target.systemColours);
}

// What the orbit engine needs of the window that shows it.
class PlotHost {
public:
    virtual ~PlotHost() = default;

    // The drawing area. The reference stays valid while the host is attached;
    // its contents may change inside a hand-over (a resize, say).
    virtual const PixelTarget& DrawingTarget() = 0;

    // Gives the user interface its turn: pending events are dispatched, and
    // every handler of the window runs inside this call while a run is active.
    // PlotState holds the run's point and counter during the call, and the
    // run reads everything afresh after it.
    virtual void HandOver() = 0;

    // Called once when a plotting run has ended, however it ended.
    virtual void RunEnded() = 0;

    // Called after every point, only under a policy that repaints each point.
    virtual void PointDrawn(std::int32_t /*column*/, std::int32_t /*row*/) {}

    // Shows the label of the sign function in force.
    virtual void ShowFormulaLabel(const char* label) = 0;
};

// The host the engine talks to; nullptr detaches it.
void AttachPlotHost(PlotHost* host);
PlotHost* AttachedPlotHost();

// Writing the label that is already shown changes nothing, so an identical label
// is not passed on again.
void ShowFormulaLabel(const char* label);
