#include "PlottingRun.h"

#include "Extended.h"
#include "OrbitModel.h"
#include "PlotHost.h"

namespace {

constexpr std::int32_t StepsPerHandOver = 10;
constexpr std::int32_t StepCountModulus = 2147483647;

bool runActive = false;

// Marks the run active for its lifetime and tells the host when it ends,
// whether by the stop request or by an error leaving the loop.
class ActiveRun {
public:
    explicit ActiveRun(PlotHost& host) : host(host) { runActive = true; }
    ~ActiveRun()
    {
        runActive = false;
        host.RunEnded();
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    PlotHost& host;
};

std::int32_t WrappingAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Zoom*v in extended precision, rounded to a 64-bit integer whose low 32 bits count.
std::int32_t PixelOffset(double zoom, double v)
{
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(RoundToInt64(Extended(zoom) * v)));
}

}

bool PlotRunActive()
{
    return runActive;
}

void PlotLoop()
{
    PlotState.CentreX = WrappingAdd(PlotState.CentreX, 2);
    PlotHost* host = AttachedPlotHost();
    if (runActive || host == nullptr)
        return;
    ActiveRun run(*host);
    EnsureExtendedPrecision();
    const PixelTarget& target = host->DrawingTarget();
    for (;;) {
        StepOrbit();
        ++PlotState.StepCount;
        if (PlotState.StepCount % StepsPerHandOver == 0) {
            host->HandOver();
            if (PlotState.StopFlag)
                return;
        }
        PlotState.StepCount %= StepCountModulus;
        const ColourValue colour = PointColour(PlotState.StepCount);
        const std::int32_t column = WrappingAdd(PixelOffset(PlotState.Zoom, PlotState.x), PlotState.CentreX);
        const std::int32_t row = WrappingAdd(PixelOffset(PlotState.Zoom, PlotState.y), PlotState.CentreY);
        WritePixel(target, column, row, colour);
    }
}
