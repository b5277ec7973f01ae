#include "PlottingRun.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "ArithmeticChooser.h"
#include "DispatchPolicy.h"
#include "Extended.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "RuntimeFma.h"
#include "SoftwareOrbit.h"
#include "X87Step.h"

namespace {

constexpr std::int32_t StepsPerHandOver = 10;
constexpr std::int32_t StepCountLimit = 2147483647;

bool runActive = false;

// The arithmetics this build's run steps with: the x87 where it is the
// build's, and the software type where it is, or where doubles round once
// for each operation, as its quick step needs.
constexpr bool X87InRun = SALTINO_X87 && !SALTINO_SOFT_EXTENDED;
constexpr bool SoftwareInRun = SALTINO_SOFT_EXTENDED || ErrorFree::DoublesRoundOnce;

std::optional<Arithmetic> forcedArithmetic;
std::array<std::int64_t, 2> stepsWith{};
std::int64_t exactSoftwareSteps = 0;
std::array<double, 2> measuredRates{};

// Without the fused multiply-add the software step takes nine times the
// x87's instructions, and never keeps its pace.
ArithmeticChooser NewChooser()
{
    if (forcedArithmetic)
        return ArithmeticChooser::Only(*forcedArithmetic);
    if (X87InRun && SoftwareInRun && FmaAvailable())
        return ArithmeticChooser::Race();
    return ArithmeticChooser::Only(X87InRun ? Arithmetic::X87 : Arithmetic::Software);
}

// The steps from one count to a later one, across the counter's wrap.
std::int64_t StepsBetween(std::int32_t before, std::int32_t after)
{
    const std::int64_t difference = static_cast<std::int64_t>(after) - before;
    return difference < 0 ? difference + StepCountLimit : difference;
}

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

template <Formula F, typename Real>
[[gnu::always_inline]] inline int Sign(const Parameters& parameters, double x)
{
    if constexpr (F == Formula::Plain || F == Formula::X)
        return SignOf(x);
    else if constexpr (F == Formula::Xc)
        return SignOfXMinusC<Real>(x, parameters.c);
    else if constexpr (F == Formula::Bxc)
        return SignOfBXMinusC<Real>(parameters.b, x, parameters.c);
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

// Where the point of x, y is drawn from the centre: Zoom*x and Zoom*y, each
// product extended and rounded to a 64-bit integer; false where a rounding
// is an invalid operation.
struct Offsets {
    std::int64_t column;
    std::int64_t row;
};

// The rest of a step: the point is drawn in its colour at its offsets, whose
// low 32 bits count.
template <bool RepaintEachPoint>
[[gnu::always_inline]] inline void DrawPoint(const View& view, const Offsets& offsets, std::int32_t count, PlotHost& host)
{
    const auto low32 = [](std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(value)); };
    const std::int32_t pixelColumn = WrappingAdd(low32(offsets.column), view.centreX);
    const std::int32_t pixelRow = WrappingAdd(low32(offsets.row), view.centreY);
    WritePixel(view.target, pixelColumn, pixelRow, PointColour(count));
    if constexpr (RepaintEachPoint)
        host.PointDrawn(pixelColumn, pixelRow);
}

enum class Outcome { DispatchDue, Stopped };

// The orbit as an arithmetic steps it between two dispatches, x and y in
// registers. Each counts the steps it takes, so that what the run reports is
// what ran. It starts from an object of its own, apart from the stepper:
// the x87's keeps there what it takes from memory, so that the stepper's
// registers stay registers; the software type's only the start.
template <typename Real, bool Fma>
class Stepper;

#if SALTINO_X87
template <>
class Stepper<long double, false> {
public:
    static constexpr Arithmetic Steps = Arithmetic::X87;
    using Held = X87Orbit::Memory;

    explicit Stepper(Held& memory) : orbit(memory) {}
    double X() const { return orbit.X(); }
    double Y() const { return orbit.Y(); }
    [[gnu::always_inline]] void StepBySignOfX(const Parameters&) { orbit.StepBySignOfX(); }
    [[gnu::always_inline]] void Step(const Parameters&, int t) { orbit.Step(t); }
    void TakeAgainAfterCall() { orbit.TakeAgainAfterCall(); }
    bool ScaledOffsets(const double& zoom, Offsets& offsets) const
    {
        return orbit.ScaledOffsets(zoom, offsets.column, offsets.row);
    }
    std::int64_t ExactSteps() const { return 0; }

private:
    X87Orbit orbit;
};
#endif

template <bool Fma>
class Stepper<SoftExtended, Fma> {
public:
    static constexpr Arithmetic Steps = Arithmetic::Software;
    using Held = typename SoftwareOrbit<Fma>::Start;

    explicit Stepper(const Held& start) : orbit(start) {}
    double X() const { return orbit.X(); }
    double Y() const { return orbit.Y(); }
    [[gnu::always_inline]] void StepBySignOfX(const Parameters&) { orbit.StepBySignOfX(); }
    [[gnu::always_inline]] void Step(const Parameters&, int t) { orbit.Step(t); }
    void TakeAgainAfterCall() {}
    bool ScaledOffsets(const double& zoom, Offsets& offsets) const
    {
        return orbit.ScaledOffsets(zoom, offsets.column, offsets.row);
    }
    std::int64_t ExactSteps() const { return orbit.ExactSteps(); }

private:
    SoftwareOrbit<Fma> orbit;
};

// Steps and draws until a hand-over is due to dispatch (the step of that
// hand-over is then still to be drawn) or sees the stop request.
template <Formula F, bool RepaintEachPoint, typename Real, bool Fma>
[[gnu::always_inline]] inline Outcome StepUntilDispatch(const View& view, DispatchPolicy& policy, PlotHost& host)
{
    using Orbit = Stepper<Real, Fma>;
    ShowLabel<F>();
    const Parameters parameters = LoadParameters();
    typename Orbit::Held held(parameters.a, parameters.b, parameters.c, PlotState.x, PlotState.y);
    Orbit orbit(held);
    const std::int32_t start = PlotState.StepCount;
    std::int32_t count = start;
    int untilHandOver = StepsPerHandOver - count % StepsPerHandOver;
    for (;;) {
        if constexpr (F == Formula::Plain || F == Formula::X)
            orbit.StepBySignOfX(parameters);
        else
            orbit.Step(parameters, Sign<F, Real>(parameters, orbit.X()));
        ++count;
        if (--untilHandOver == 0) [[unlikely]] {
            untilHandOver = StepsPerHandOver;
            const bool due = policy.Due();
            orbit.TakeAgainAfterCall();
            if (due || PlotState.StopFlag) {
                Store(orbit.X(), orbit.Y(), count);
                stepsWith[IndexOf(Orbit::Steps)] += StepsBetween(start, count);
                exactSoftwareSteps += orbit.ExactSteps();
                return due ? Outcome::DispatchDue : Outcome::Stopped;
            }
        }
        // The counter wraps at a step that makes no hand-over, and the next
        // hand-over is ten steps on.
        if (count == StepCountLimit) [[unlikely]] {
            count = 0;
            untilHandOver = StepsPerHandOver;
        }
        Offsets offsets;
        if (!orbit.ScaledOffsets(view.zoom, offsets)) [[unlikely]]
            StoreAndRaise(orbit.X(), orbit.Y(), count);
        DrawPoint<RepaintEachPoint>(view, offsets, count, host);
        if constexpr (RepaintEachPoint)
            orbit.TakeAgainAfterCall();
    }
}

template <Formula F, bool RepaintEachPoint>
Outcome X87Segment(const View& view, DispatchPolicy& policy, PlotHost& host)
{
    return StepUntilDispatch<F, RepaintEachPoint, long double, false>(view, policy, host);
}

#if SALTINO_FMA_AT_RUN_TIME
template <Formula F, bool RepaintEachPoint>
[[gnu::target("fma")]] Outcome SoftwareSegmentWithFma(const View& view, DispatchPolicy& policy, PlotHost& host)
{
    return StepUntilDispatch<F, RepaintEachPoint, SoftExtended, true>(view, policy, host);
}
#endif

template <Formula F, bool RepaintEachPoint>
Outcome SoftwareSegment(const View& view, DispatchPolicy& policy, PlotHost& host)
{
#if SALTINO_FMA_AT_RUN_TIME
    if constexpr (Quick<SoftExtended>)
        if (ProcessorHasFma())
            return SoftwareSegmentWithFma<F, RepaintEachPoint>(view, policy, host);
#endif
    return StepUntilDispatch<F, RepaintEachPoint, SoftExtended, ErrorFree::HardwareFma>(view, policy, host);
}

template <Formula F, bool RepaintEachPoint>
Outcome RunUntilDispatch(Arithmetic arithmetic, const View& view, DispatchPolicy& policy, PlotHost& host)
{
    if constexpr (X87InRun && SoftwareInRun)
        return arithmetic == Arithmetic::X87 ? X87Segment<F, RepaintEachPoint>(view, policy, host)
                                             : SoftwareSegment<F, RepaintEachPoint>(view, policy, host);
    else if constexpr (X87InRun)
        return X87Segment<F, RepaintEachPoint>(view, policy, host);
    else
        return SoftwareSegment<F, RepaintEachPoint>(view, policy, host);
}

template <bool RepaintEachPoint>
Outcome RunSegment(Arithmetic arithmetic, const View& view, DispatchPolicy& policy, PlotHost& host)
{
    switch (Classify(PlotState.FormulaFn)) {
    case Formula::Plain:
        return RunUntilDispatch<Formula::Plain, RepaintEachPoint>(arithmetic, view, policy, host);
    case Formula::X:
        return RunUntilDispatch<Formula::X, RepaintEachPoint>(arithmetic, view, policy, host);
    case Formula::Xc:
        return RunUntilDispatch<Formula::Xc, RepaintEachPoint>(arithmetic, view, policy, host);
    case Formula::Bxc:
        return RunUntilDispatch<Formula::Bxc, RepaintEachPoint>(arithmetic, view, policy, host);
    case Formula::Other:
        break;
    }
    return RunUntilDispatch<Formula::Other, RepaintEachPoint>(arithmetic, view, policy, host);
}

// A segment of the run in the chooser's arithmetic, timed where the chooser
// measures; what the hand-over that ends it does is not the arithmetic's.
template <bool RepaintEachPoint>
Outcome TimedSegment(ArithmeticChooser& chooser, const View& view, DispatchPolicy& policy, PlotHost& host)
{
    using Clock = ArithmeticChooser::Clock;
    const Arithmetic arithmetic = chooser.Next();
    const std::int32_t before = PlotState.StepCount;
    const Clock::time_point start = chooser.Measures() ? Clock::now() : Clock::time_point();
    const Outcome outcome = RunSegment<RepaintEachPoint>(arithmetic, view, policy, host);
    if (chooser.Measures()) {
        chooser.Stepped(StepsBetween(before, PlotState.StepCount), Clock::now() - start);
        measuredRates = {chooser.MeasuredRate(Arithmetic::X87), chooser.MeasuredRate(Arithmetic::Software)};
    }
    return outcome;
}

template <bool RepaintEachPoint>
void Run(PlotHost& host, DispatchPolicy& policy)
{
    ArithmeticChooser chooser = NewChooser();
    View view = LoadView(host.DrawingTarget());
    while (TimedSegment<RepaintEachPoint>(chooser, view, policy, host) == Outcome::DispatchDue) {
        host.HandOver();
        policy.Dispatched();
        EnsureExtendedPrecision();
        view = LoadView(host.DrawingTarget());
        if (PlotState.StopFlag)
            return;
        // A step that hands over never wraps the counter.
        Offsets offsets;
        if (!BothScaledOffsets<Extended>(view.zoom, PlotState.x, PlotState.y, offsets.column, offsets.row)) [[unlikely]]
            StoreAndRaise(PlotState.x, PlotState.y, PlotState.StepCount);
        DrawPoint<RepaintEachPoint>(view, offsets, PlotState.StepCount, host);
    }
}

}

bool RunCanStepWith(Arithmetic arithmetic)
{
    return arithmetic == Arithmetic::X87 ? X87InRun : SoftwareInRun;
}

void SetRunArithmetic(std::optional<Arithmetic> arithmetic)
{
    if (arithmetic && !RunCanStepWith(*arithmetic))
        throw std::invalid_argument("the plotting run of this build cannot step with that arithmetic");
    forcedArithmetic = arithmetic;
}

std::int64_t RunStepsWith(Arithmetic arithmetic)
{
    return stepsWith[IndexOf(arithmetic)];
}

std::int64_t RunExactSoftwareSteps()
{
    return exactSoftwareSteps;
}

double RunMeasuredRate(Arithmetic arithmetic)
{
    return measuredRates[IndexOf(arithmetic)];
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
    stepsWith = {};
    exactSoftwareSteps = 0;
    measuredRates = {};
    EnsureExtendedPrecision();
    DispatchPolicy& policy = CurrentDispatchPolicy();
    if (policy.RepaintEachPoint())
        Run<true>(*host, policy);
    else
        Run<false>(*host, policy);
}
