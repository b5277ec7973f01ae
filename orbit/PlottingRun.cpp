#include "PlottingRun.h"

#include "DispatchPolicy.h"
#include "Extended.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "RuntimeFma.h"

namespace {

constexpr std::int32_t StepsPerHandOver = 10;
constexpr std::int32_t StepCountLimit = 2147483647;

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

// Handlers change PlotState only inside a dispatch, so between two dispatches
// the run works on copies of everything it reads, kept in registers.
struct View {
    double zoom;
    std::int32_t centreX;
    std::int32_t centreY;
    PixelTarget target;
};

struct Parameters {
    double a;
    double b;
    double c;
    SignFunction formula;
};

View LoadView(const PixelTarget& target)
{
    return {PlotState.Zoom, PlotState.CentreX, PlotState.CentreY, target};
}

Parameters LoadParameters()
{
    return {PlotState.a, PlotState.b, PlotState.c, PlotState.FormulaFn};
}

void Store(double x, double y, std::int32_t count)
{
    PlotState.x = x;
    PlotState.y = y;
    PlotState.StepCount = count;
}

// The orbit keeps the step in which the error arose.
[[noreturn, gnu::cold, gnu::noinline]] void StoreAndRaise(double x, double y, std::int32_t count)
{
    Store(x, y, count);
    RaiseInvalidOperation();
}

// The sign functions the run knows are stepped inline, without a call.
enum class Formula { Plain, X, Xc, Bxc, Other };

Formula Classify(SignFunction function)
{
    if (function == SignPlain)
        return Formula::Plain;
    if (function == SignX)
        return Formula::X;
    if (function == SignXc)
        return Formula::Xc;
    if (function == SignBxc)
        return Formula::Bxc;
    return Formula::Other;
}

template <Formula F>
[[gnu::always_inline]] inline int Sign(const Parameters& parameters, double x)
{
    if constexpr (F == Formula::Plain || F == Formula::X)
        return SignOf(x);
    else if constexpr (F == Formula::Xc)
        return SignOfXMinusC(x, parameters.c);
    else if constexpr (F == Formula::Bxc)
        return SignOfBXMinusC(parameters.b, x, parameters.c);
    else
        return parameters.formula(x);
}

// The label a sign function writes at every call: writing it once, at the
// first step after each dispatch, shows the same.
template <Formula F>
void ShowLabel()
{
    if constexpr (F == Formula::X)
        ShowFormulaLabel(LabelX);
    else if constexpr (F == Formula::Xc)
        ShowFormulaLabel(LabelXc);
    else if constexpr (F == Formula::Bxc)
        ShowFormulaLabel(LabelBxc);
}

// The rest of a step: the counter wraps, and the point is drawn in its colour
// at Zoom*x and Zoom*y, each product extended and rounded to a 64-bit integer
// whose low 32 bits count.
template <bool RepaintEachPoint>
[[gnu::always_inline]] inline void DrawPoint(const View& view, double x, double y, std::int32_t& count, PlotHost& host)
{
    if (count == StepCountLimit)
        count = 0;
    std::int64_t roundedColumn;
    std::int64_t roundedRow;
    const bool columnValid = ScaledOffset(view.zoom, x, roundedColumn);
    const bool rowValid = ScaledOffset(view.zoom, y, roundedRow);
    if (!(columnValid && rowValid)) [[unlikely]]
        StoreAndRaise(x, y, count);
    const auto low32 = [](std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(value)); };
    const std::int32_t pixelColumn = WrappingAdd(low32(roundedColumn), view.centreX);
    const std::int32_t pixelRow = WrappingAdd(low32(roundedRow), view.centreY);
    WritePixel(view.target, pixelColumn, pixelRow, PointColour(count));
    if constexpr (RepaintEachPoint)
        host.PointDrawn(pixelColumn, pixelRow);
}

enum class Outcome { Dispatched, Stopped };

// Steps and draws until a hand-over dispatches (the step of that hand-over is
// then still to be drawn) or sees the stop request.
template <Formula F, bool RepaintEachPoint, bool Fma>
[[gnu::always_inline]] inline Outcome StepUntilDispatch(const View& view, PlotHost& host, DispatchPolicy& policy)
{
    ShowLabel<F>();
    const Parameters parameters = LoadParameters();
    double x = PlotState.x;
    double y = PlotState.y;
    std::int32_t count = PlotState.StepCount;
    for (;;) {
        MapStep<Extended, Fma>(parameters.a, parameters.b, parameters.c, Sign<F>(parameters, x), x, y);
        ++count;
        if (count % StepsPerHandOver == 0) {
            if (policy.Due()) {
                Store(x, y, count);
                host.HandOver();
                policy.Dispatched();
                return Outcome::Dispatched;
            }
            if (PlotState.StopFlag) {
                Store(x, y, count);
                return Outcome::Stopped;
            }
        }
        DrawPoint<RepaintEachPoint>(view, x, y, count, host);
    }
}

#if SALTINO_FMA_AT_RUN_TIME
template <Formula F, bool RepaintEachPoint>
[[gnu::target("fma")]] Outcome RunUntilDispatchWithFma(const View& view, PlotHost& host, DispatchPolicy& policy)
{
    return StepUntilDispatch<F, RepaintEachPoint, true>(view, host, policy);
}
#endif

template <Formula F, bool RepaintEachPoint>
Outcome RunUntilDispatch(const View& view, PlotHost& host, DispatchPolicy& policy)
{
#if SALTINO_FMA_AT_RUN_TIME
    if constexpr (Fused<Extended>)
        if (ProcessorHasFma())
            return RunUntilDispatchWithFma<F, RepaintEachPoint>(view, host, policy);
#endif
    return StepUntilDispatch<F, RepaintEachPoint, ErrorFree::HardwareFma>(view, host, policy);
}

template <bool RepaintEachPoint>
Outcome RunSegment(const View& view, PlotHost& host, DispatchPolicy& policy)
{
    switch (Classify(PlotState.FormulaFn)) {
    case Formula::Plain:
        return RunUntilDispatch<Formula::Plain, RepaintEachPoint>(view, host, policy);
    case Formula::X:
        return RunUntilDispatch<Formula::X, RepaintEachPoint>(view, host, policy);
    case Formula::Xc:
        return RunUntilDispatch<Formula::Xc, RepaintEachPoint>(view, host, policy);
    case Formula::Bxc:
        return RunUntilDispatch<Formula::Bxc, RepaintEachPoint>(view, host, policy);
    case Formula::Other:
        break;
    }
    return RunUntilDispatch<Formula::Other, RepaintEachPoint>(view, host, policy);
}

template <bool RepaintEachPoint>
void Run(PlotHost& host, DispatchPolicy& policy)
{
    View view = LoadView(host.DrawingTarget());
    while (RunSegment<RepaintEachPoint>(view, host, policy) == Outcome::Dispatched) {
        EnsureExtendedPrecision();
        view = LoadView(host.DrawingTarget());
        if (PlotState.StopFlag)
            return;
        std::int32_t count = PlotState.StepCount;
        DrawPoint<RepaintEachPoint>(view, PlotState.x, PlotState.y, count, host);
        PlotState.StepCount = count;
    }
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
    ActiveRun active(*host);
    EnsureExtendedPrecision();
    DispatchPolicy& policy = CurrentDispatchPolicy();
    if (policy.RepaintEachPoint())
        Run<true>(*host, policy);
    else
        Run<false>(*host, policy);
}
