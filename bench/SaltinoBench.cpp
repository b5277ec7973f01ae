// Measures the plotting run in the real main window against the bare step
// rate, the latency of events while it draws, its repaints and its memory,
// under our dispatch policy and under a plain port's (a dispatch at every
// tenth step, a repaint after every point); then the arithmetics' chains
// against the bare x87 loop, and the run in the window with its own choice
// and with each arithmetic, idle and with a busy neighbour on the same core.
// One line per figure, the ratio to its reference first. Step rates are steps
// per second of the measuring thread's processor time.
//
//   saltino_bench [seconds per run]     (QT_QPA_PLATFORM picks the platform)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Application.h"
#include "BusyNeighbour.h"
#include "DispatchPolicy.h"
#include "Extended.h"
#include "OrbitModel.h"
#include "PaintBox.h"
#include "PlottingRun.h"
#include "ResidentMemory.h"
#include "RuntimeFma.h"
#include "Saltino1.h"
#include "SoftwareOrbit.h"
#include "X87Step.h"
#include "XKeySender.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Report(double ratio, const char* figure, const std::string& detail)
{
    std::printf("%6.2f  %-44s %s\n", ratio, figure, detail.c_str());
    std::fflush(stdout);
}

std::string Format(const char* format, double a, double b = 0, double c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Steps a second of a batch of 100000 steps run again and again for the given
// time, in the thread's processor time.
template <class Batch>
double StepsPerSecond(double seconds, Batch&& runBatch)
{
    constexpr int BatchSteps = 100000;
    std::int64_t steps = 0;
    const double start = ThreadSeconds();
    double now = start;
    while (now - start < seconds) {
        runBatch(BatchSteps);
        steps += BatchSteps;
        now = ThreadSeconds();
    }
    return static_cast<double>(steps) / (now - start);
}

// The step's sign: through PlotState's pointer to the sign function, as the
// program's first port took it, or the sign of x taken inline.
enum class Sign { ThroughPointer, Inline };

// Keeps the loops below from being optimised away.
volatile std::int64_t ArithmeticChecksum;

// The orbits the arithmetics are measured on: the start-up state's, one with
// wide steps and one with small ones.
struct ArithmeticOrbit {
    const char* name;
    double a, b, c;
};

constexpr ArithmeticOrbit ArithmeticOrbits[] = {
    {"start-up", 0.3, 2.4, 1.0},
    {"wide", 12.3, 45.6, 7.8},
    {"small", 0.1, 0.7, 0.2},
};

// A batch of steps of one of the chains below, each with the point's offsets,
// from where the last batch left the orbit; the software step counts the
// steps its exact step took.
struct ArithmeticState {
    double x = 1;
    double y = 1;
    std::int64_t checksum = 0;
    std::int64_t steps = 0;
    std::int64_t exactSteps = 0;
};

// The bare loop: the state in memory, each step loaded, computed in the
// given arithmetic with the sign through the sign function's pointer or
// inline, and stored back; in extended precision, the bare x87 loop.
template <typename Real, Sign TakenSign>
void BareBatch(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    const PlotStateRecord saved = PlotState;
    PlotState.a = orbit.a;
    PlotState.b = orbit.b;
    PlotState.c = orbit.c;
    PlotState.x = state.x;
    PlotState.y = state.y;
    PlotState.FormulaFn = SignPlain;
    for (int i = 0; i < steps; ++i) {
        const int t = TakenSign == Sign::Inline ? SignOf(PlotState.x) : PlotState.FormulaFn(PlotState.x);
        MapStep<Real>(PlotState.a, PlotState.b, PlotState.c, t, PlotState.x, PlotState.y);
    }
    state.x = PlotState.x;
    state.y = PlotState.y;
    state.steps += steps;
    PlotState = saved;
}

// The faster of the two bare loops on the start-up orbit, which the run's
// ratios are taken against: the x87's where there is one.
double BareStepRate(double seconds)
{
    using Real = std::conditional_t<SALTINO_X87, long double, Extended>;
    ArithmeticState throughPointer, inlineSign;
    const double pointerRate = StepsPerSecond(seconds / 2, [&throughPointer](int steps) {
        BareBatch<Real, Sign::ThroughPointer>(ArithmeticOrbits[0], steps, throughPointer);
    });
    const double inlineRate = StepsPerSecond(seconds / 2, [&inlineSign](int steps) {
        BareBatch<Real, Sign::Inline>(ArithmeticOrbits[0], steps, inlineSign);
    });
    ArithmeticChecksum = static_cast<std::int64_t>(throughPointer.x + inlineSign.x);
    return std::max(pointerRate, inlineRate);
}

#if SALTINO_X87
// The x87's step as the plotting run takes it.
void RunX87Batch(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    X87Orbit::Memory memory(orbit.a, orbit.b, orbit.c, state.x, state.y);
    X87Orbit x87(memory);
    const double zoom = 1;
    std::int64_t checksum = state.checksum;
    for (int i = 0; i < steps; ++i) {
        x87.StepBySignOfX();
        std::int64_t column, row;
        x87.ScaledOffsets(zoom, column, row);
        checksum += column ^ row;
    }
    state = {x87.X(), x87.Y(), checksum, state.steps + steps, state.exactSteps};
}
#endif

// The software step as the plotting run takes it: the quick step, and the
// exact one where that is not certain.
template <bool Fma>
[[gnu::always_inline]] inline void SoftwareSteps(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    SoftwareOrbit<Fma> software({orbit.a, orbit.b, orbit.c, state.x, state.y});
    const double zoom = 1;
    std::int64_t checksum = state.checksum;
    for (int i = 0; i < steps; ++i) {
        software.StepBySignOfX();
        std::int64_t column, row;
        software.ScaledOffsets(zoom, column, row);
        checksum += column ^ row;
    }
    state = {software.X(), software.Y(), checksum, state.steps + steps, state.exactSteps + software.ExactSteps()};
}

#if SALTINO_FMA_AT_RUN_TIME
// As the plotting run does, with the fused multiply-add where the processor has it.
[[gnu::target("fma")]] void SoftwareBatchWithFma(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    SoftwareSteps<true>(orbit, steps, state);
}

// With the products' errors from Dekker's split, as on a processor without
// the fused multiply-add.
void SplitSoftwareBatch(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    // Qt's start leaves the upper halves of the vector registers in use, and
    // on Intel's processors since Skylake every SSE instruction then waits on
    // them: the split's SSE code runs at half its pace. A processor without
    // the fused multiply-add would have no such state; the step that takes it
    // is all VEX code, which does not wait.
    if (__builtin_cpu_supports("avx"))
        asm volatile("vzeroupper");
    SoftwareSteps<false>(orbit, steps, state);
}
#else
void SoftwareBatch(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    SoftwareSteps<ErrorFree::HardwareFma>(orbit, steps, state);
}
#endif

// The plain double chain: what a program that ignores the x87 would draw,
// and the pace of the step's own arithmetic on the hardware's doubles.
void PlainDoubleBatch(const ArithmeticOrbit& orbit, int steps, ArithmeticState& state)
{
    const double a = orbit.a, b = orbit.b, c = orbit.c;
    double x = state.x, y = state.y;
    std::int64_t checksum = state.checksum;
    for (int i = 0; i < steps; ++i) {
        const double oldX = x;
        x = y - SignOf(x) * std::sqrt(std::fabs(b * x - c));
        y = a - oldX;
        checksum += std::llrint(x) ^ std::llrint(y);
    }
    state = {x, y, checksum, state.steps + steps, state.exactSteps};
}

// Core cycles a second, from a chain of dependent additions of a register,
// one cycle each: some processors fold a chain of additions of a constant
// together as they rename it, several to a cycle.
double CyclesPerSecond(double seconds)
{
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    std::uint64_t value = 0;
    std::uint64_t one = 1;
    asm volatile("" : "+r"(one));
    return 8 * StepsPerSecond(seconds, [&value, one](int steps) {
        for (int i = 0; i < steps; ++i)
#if defined(__aarch64__)
            asm volatile("add %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1\n\t"
                         "add %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1"
                         : "+r"(value)
                         : "r"(one));
#else
            asm volatile("add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\t"
                         "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
                         : "+r"(value)
                         : "r"(one));
#endif
    });
#else
    (void)seconds;
    return 0;
#endif
}

// Each chain on each orbit by turns, in rounds, the best round of each
// counting, since other work only ever makes a round slower; in cycles a
// step and against the faster bare x87 loop, with the software step's share of
// steps the exact step took.
void ReportArithmetic(double seconds, const std::string& condition)
{
    struct Chain {
        const char* name;
        void (*batch)(const ArithmeticOrbit&, int, ArithmeticState&);
    };
    std::vector<Chain> chains = {{"bare x87 loop, sign through the pointer", BareBatch<long double, Sign::ThroughPointer>},
                                 {"bare x87 loop, sign inline", BareBatch<long double, Sign::Inline>}};
#if SALTINO_X87
    chains.push_back({"x87 step as the run takes it", RunX87Batch});
#endif
#if SALTINO_FMA_AT_RUN_TIME
    if (ProcessorHasFma())
        chains.push_back({"software step, fused multiply-add", SoftwareBatchWithFma});
    chains.push_back({"software step, split products", SplitSoftwareBatch});
#else
    chains.push_back({ErrorFree::HardwareFma ? "software step, fused multiply-add" : "software step, split products",
                      SoftwareBatch});
#endif
    chains.push_back({"plain double chain (inexact)", PlainDoubleBatch});
    constexpr int Rounds = 5;
    const double slice = seconds / (Rounds * static_cast<double>(chains.size()));
    for (const ArithmeticOrbit& orbit : ArithmeticOrbits) {
        std::vector<double> best(chains.size());
        std::vector<ArithmeticState> states(chains.size());
        double cycles = 0;
        for (int round = 0; round < Rounds; ++round) {
            cycles = std::max(cycles, CyclesPerSecond(slice / 4));
            for (std::size_t i = 0; i < chains.size(); ++i)
                best[i] = std::max(best[i], StepsPerSecond(slice, [&](int steps) { chains[i].batch(orbit, steps, states[i]); }));
        }
        const double bare = std::max(best[0], best[1]);
        for (std::size_t i = 0; i < chains.size(); ++i) {
            ArithmeticChecksum = states[i].checksum;
            std::string detail = Format("%.2f M steps/s, %.1f cycles a step", best[i] / 1e6, cycles / best[i]);
            if (states[i].exactSteps > 0)
                detail += Format(", %.2f %% of steps exact", 100.0 * states[i].exactSteps / states[i].steps);
            Report(best[i] / bare, (std::string(orbit.name) + " orbit, " + condition + ": " + chains[i].name).c_str(),
                   detail);
        }
    }
}

// The processor's name as the kernel gives it.
std::string ProcessorName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// An event posted from another thread, stamped with the moment it entered the queue.
class StampedEvent : public QEvent {
public:
    static const QEvent::Type Kind;
    StampedEvent() : QEvent(Kind), posted(Clock::now()) {}
    Clock::time_point posted;
};
const QEvent::Type StampedEvent::Kind = static_cast<QEvent::Type>(QEvent::registerEventType());

class LatencyProbe : public QObject {
public:
    std::vector<double> latencies;
    std::atomic<Clock::time_point::rep> keySent{0};
    std::vector<double> keyLatencies;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != StampedEvent::Kind)
            return QObject::event(event);
        latencies.push_back(Milliseconds(Clock::now() - static_cast<StampedEvent*>(event)->posted));
        return true;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && keySent.load() != 0) {
            keyLatencies.push_back(Milliseconds(Clock::now() - Clock::time_point(Clock::duration(keySent.exchange(0)))));
        }
        return false;
    }
};

// Paints of the drawing area and the longest time between two of them.
class PaintProbe : public QObject {
public:
    int paints = 0;
    Clock::time_point last{};
    Clock::duration longestGap{};

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const Clock::time_point now = Clock::now();
            if (paints++ > 0)
                longestGap = std::max(longestGap, now - last);
            last = now;
        }
        return false;
    }
};

struct RunFigures {
    double stepRate = 0;
    std::array<double, 2> stepsWith{};
    double exactSoftwareSteps = 0;
    double paintsPerSecond = 0;
    double longestPaintGapMs = 0;
    std::vector<double> latencies;
    std::vector<double> keyLatencies;
    bool finalStateShown = false;
};

// Posts stamped events, and under X real key presses, at random moments.
class Prodder {
public:
    Prodder(LatencyProbe* probe, bool x11) : probe(probe)
    {
        if (x11)
            keys = std::make_unique<XKeySender>();
        thread = std::thread([this] { Run(); });
    }
    ~Prodder()
    {
        stop = true;
        thread.join();
    }

private:
    void Run()
    {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(1000, 9000);
        bool keyTurn = false;
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            if (keys && keys->Connected() && keyTurn) {
                probe->keySent = Clock::now().time_since_epoch().count();
                keys->PressShift();
            } else {
                QCoreApplication::postEvent(probe, new StampedEvent);
            }
            keyTurn = !keyTurn;
        }
    }

    LatencyProbe* probe;
    std::unique_ptr<XKeySender> keys;
    std::atomic<bool> stop{false};
    std::thread thread;
};

RunFigures MeasureRun(TForm1& window, const DispatchPolicy& policy, double seconds)
{
    SetDispatchPolicy(policy);
    auto* area = window.findChild<PaintBox*>(QStringLiteral("PaintBox1"));
    PaintProbe paints;
    area->installEventFilter(&paints);
    LatencyProbe probe;
    qApp->installEventFilter(&probe);
    RunFigures figures;
    const std::int64_t before = PlotState.StepCount;
    Clock::time_point start;
    double startSeconds;
    {
        Prodder prodder(&probe, QGuiApplication::platformName() == QLatin1String("xcb"));
        QTimer::singleShot(static_cast<int>(seconds * 1000), [] { PlotState.StopFlag = true; });
        start = Clock::now();
        startSeconds = ThreadSeconds();
        QMetaObject::invokeMethod(&window, "StartButtonClick");
    }
    const Clock::duration elapsed = Clock::now() - start;
    figures.stepRate = static_cast<double>(PlotState.StepCount - before) / (ThreadSeconds() - startSeconds);
    for (const Arithmetic arithmetic : {Arithmetic::X87, Arithmetic::Software})
        figures.stepsWith[IndexOf(arithmetic)] = static_cast<double>(RunStepsWith(arithmetic));
    figures.exactSoftwareSteps = static_cast<double>(RunExactSoftwareSteps());
    figures.paintsPerSecond = paints.paints / Seconds(elapsed);
    figures.longestPaintGapMs = Milliseconds(paints.longestGap);
    figures.latencies = probe.latencies;
    figures.keyLatencies = probe.keyLatencies;
    qApp->removeEventFilter(&probe);
    area->removeEventFilter(&paints);

    // Once stopped, the screen itself holds the run's last point.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QPoint origin = area->mapTo(&window, QPoint(0, 0));
    const QImage shown = window.screen()->grabWindow(window.winId(), origin.x(), origin.y(), area->width(), area->height())
                             .toImage().convertToFormat(QImage::Format_RGB32);
    figures.finalStateShown = shown == area->Canvas();
    return figures;
}

void ReportRun(const char* name, const RunFigures& figures, double bareRate)
{
    const std::string label = std::string(name);
    Report(figures.stepRate / bareRate, (label + ": step rate / bare step rate").c_str(),
           Format("%.2f / %.2f M steps/s", figures.stepRate / 1e6, bareRate / 1e6));
    const double p99 = Percentile(figures.latencies, 0.99);
    Report(p99 / 5.0, (label + ": posted event latency p99 / 5 ms").c_str(),
           Format("p50 %.3f ms, p99 %.3f ms, max %.3f ms", Percentile(figures.latencies, 0.5), p99,
                  Percentile(figures.latencies, 1.0)) + " over " + std::to_string(figures.latencies.size()));
    if (!figures.keyLatencies.empty()) {
        const double keyP99 = Percentile(figures.keyLatencies, 0.99);
        Report(keyP99 / 5.0, (label + ": X key press latency p99 / 5 ms").c_str(),
               Format("p50 %.3f ms, p99 %.3f ms, max %.3f ms", Percentile(figures.keyLatencies, 0.5), keyP99,
                      Percentile(figures.keyLatencies, 1.0)) + " over " + std::to_string(figures.keyLatencies.size()));
    }
    Report(figures.paintsPerSecond / 50.0, (label + ": repaints per second / 50").c_str(),
           Format("%.1f a second, longest gap %.1f ms", figures.paintsPerSecond, figures.longestPaintGapMs));
    Report(figures.finalStateShown ? 1.0 : 0.0, (label + ": screen shows the final state").c_str(),
           figures.finalStateShown ? "yes" : "no");
}

// The run in the window with its own choice of arithmetic and with each it
// can be given, against the bare x87 step rate where there is an x87: by
// turns, in rounds, the best round of each counting.
void ReportWindowArithmetic(TForm1& window, double seconds, double bareRate, const std::string& condition)
{
    struct Choice {
        const char* name;
        std::optional<Arithmetic> arithmetic;
        RunFigures best{};
    };
    std::vector<Choice> choices;
    for (const Choice& choice : {Choice{"the run's choice", std::nullopt}, Choice{"x87", Arithmetic::X87},
                                 Choice{"software", Arithmetic::Software}})
        if (!choice.arithmetic || RunCanStepWith(*choice.arithmetic))
            choices.push_back(choice);
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds; ++round) {
        for (Choice& choice : choices) {
            SetRunArithmetic(choice.arithmetic);
            const RunFigures figures = MeasureRun(window, DispatchPolicy::TimeSliced(), seconds / Rounds);
            if (figures.stepRate > choice.best.stepRate)
                choice.best = figures;
        }
    }
    SetRunArithmetic(std::nullopt);
    const char* reference = SALTINO_X87 ? "bare x87 step rate" : "bare step rate";
    for (const Choice& choice : choices) {
        const RunFigures& figures = choice.best;
        const double all = figures.stepsWith[0] + figures.stepsWith[1];
        std::string detail = Format("%.2f / %.2f M steps/s; ", figures.stepRate / 1e6, bareRate / 1e6) +
                             Format("x87 %.1f %%, software %.1f %% of steps", 100 * figures.stepsWith[0] / all,
                                    100 * figures.stepsWith[1] / all);
        if (figures.stepsWith[1] > 0)
            detail += Format(", of which %.2f %% exact", 100 * figures.exactSoftwareSteps / figures.stepsWith[1]);
        Report(figures.stepRate / bareRate,
               (std::string(choice.name) + " in the window, " + condition + " / " + reference).c_str(), detail);
    }
}

}

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    Application::Initialize(QStringLiteral("Saltino"));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int processor = PinToCurrentProcessor();
    std::printf("platform %s, %.1f s a run, %s, processor %d\n", qPrintable(QGuiApplication::platformName()), seconds,
                ProcessorName().c_str(), processor);

    TForm1 window;
    QTimer::singleShot(0, [] { PlotState.StopFlag = true; });
    window.Show();
    QElapsedTimer waiting;
    waiting.start();
    while ((PlotState.StepCount == 0 || PlotRunActive()) && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const double bareRate = BareStepRate(seconds);
    const RunFigures ours = MeasureRun(window, DispatchPolicy::TimeSliced(), seconds);
    const double bareAgain = BareStepRate(seconds);
    const RunFigures literal = MeasureRun(window, DispatchPolicy::EveryHandOver(true), std::min(seconds, 1.0));

    const double bare = (bareRate + bareAgain) / 2;
    ReportRun("ours", ours, bare);
    ReportRun("plain port", literal, bare);

    ReportArithmetic(seconds, "idle");
    ReportWindowArithmetic(window, seconds, BareStepRate(seconds), "idle");
    {
        const BusyNeighbour neighbour;
        std::printf("a busy neighbour %s\n", neighbour.Placement().c_str());
        ReportArithmetic(seconds, "busy neighbour");
        ReportWindowArithmetic(window, seconds, BareStepRate(seconds), "busy neighbour");
    }

    const double resident = static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0);
    Report(resident / 80.0, "resident memory / 80 MB", Format("%.1f MB", resident));
    return 0;
}
