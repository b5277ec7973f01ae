#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "ColourRef.h"
#include "DispatchPolicy.h"
#include "Extended.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"
#include "RecordingHost.h"
#include "RuntimeFma.h"

Q_DECLARE_METATYPE(std::optional<Arithmetic>)

namespace {

constexpr int Size = 64;
constexpr int Centre = Size / 2;

struct Point {
    int column;
    int row;
    ColourValue colour;
};

// The first ten points of the start-up orbit at zoom 1, as offsets from the centre.
constexpr Point FirstTenPoints[] = {
    {0, -1, 0x000020}, {0, 0, 0x000040}, {0, 0, 0x000060}, {-1, 0, 0x000080}, {2, 1, 0x0000A0},
    {-1, -2, 0x0000C0}, {0, 1, 0x0000E0}, {2, 1, 0x000100}, {-1, -2, 0x000120}, {0, 2, 0x000140},
};

std::uint32_t Argb(ColourValue colour)
{
    std::uint32_t table[SystemColourTableSize];
    for (int i = 0; i < SystemColourTableSize; ++i)
        table[i] = RecordingHost::SystemColourArgb(i);
    return ColourToArgb(colour, table);
}

// A run whose centre lands on (column, row) once PlotLoop has added its 2 pixels.
void StartUpStateCentredAt(int column, int row)
{
    InitPlotState(2 * column, 2 * row);
    PlotState.CentreX -= 2;
}

void StopAtStep(RecordingHost& host, int count)
{
    host.onHandOver = [count] {
        if (PlotState.StepCount == count)
            PlotState.StopFlag = true;
    };
}

}

class TestPlottingRun : public QObject {
    Q_OBJECT

private slots:
    // Every test with the arithmetic the run chooses, and with each that it
    // can be given.
    void initTestCase_data()
    {
        QTest::addColumn<std::optional<Arithmetic>>("arithmetic");
        QTest::newRow("the run's choice") << std::optional<Arithmetic>();
        if (RunCanStepWith(Arithmetic::X87))
            QTest::newRow("x87") << std::optional(Arithmetic::X87);
        if (RunCanStepWith(Arithmetic::Software))
            QTest::newRow("software") << std::optional(Arithmetic::Software);
    }

    void init()
    {
        QFETCH_GLOBAL(std::optional<Arithmetic>, arithmetic);
        SetRunArithmetic(arithmetic);
        PlotState = PlotStateRecord();
        SetDispatchPolicy(DispatchPolicy::EveryHandOver());
    }

    void cleanup() { SetRunArithmetic(std::nullopt); }

    // A long run under the default policy, which the run's own choice may
    // step in both arithmetics by turns, reaches the orbit's own point and
    // draws every point of it, under each sign function. Left to choose, the
    // run races both where it has both and the fused multiply-add, and
    // steps with its build's own elsewhere.
    void longRunIsTheOrbit_data()
    {
        QTest::addColumn<int>("formula");
        QTest::newRow("sign(x)") << 1;
        QTest::newRow("sign(x-c)") << 2;
        QTest::newRow("sign(b*x-c)") << 3;
    }

    void longRunIsTheOrbit()
    {
        QFETCH(int, formula);
        const SignFunction functions[] = {SignX, SignXc, SignBxc};
        constexpr int Side = 1000;
        constexpr std::int32_t Steps = 1000000;
        SetDispatchPolicy(DispatchPolicy::TimeSliced());
        RecordingHost host(Side, Side);
        StartUpStateCentredAt(Side / 2, Side / 2);
        PlotState.FormulaFn = functions[formula - 1];
        PlotState.Zoom = 100;
        host.onHandOver = [] { PlotState.StopFlag = PlotState.StepCount >= Steps; };
        PlotLoop();
        const std::int32_t steps = PlotState.StepCount;
        QVERIFY(steps >= Steps);

        std::vector<std::uint32_t> expected(Side * Side, RecordingHost::Background);
        const double runX = PlotState.x, runY = PlotState.y;
        InitPlotState(Side, Side);
        PlotState.FormulaFn = functions[formula - 1];
        for (std::int32_t step = 1; step <= steps; ++step) {
            StepOrbit();
            std::int64_t column, row;
            // The step that sees the stop request is not drawn.
            if (step == steps || !ScaledOffset(100.0, PlotState.x, column) || !ScaledOffset(100.0, PlotState.y, row))
                continue;
            column += Side / 2;
            row += Side / 2;
            if (column >= 0 && column < Side && row >= 0 && row < Side)
                expected[static_cast<std::size_t>(row * Side + column)] = Argb(PointColour(step));
        }
        QCOMPARE(std::bit_cast<std::uint64_t>(runX), std::bit_cast<std::uint64_t>(PlotState.x));
        QCOMPARE(std::bit_cast<std::uint64_t>(runY), std::bit_cast<std::uint64_t>(PlotState.y));
        int differing = 0;
        for (int row = 0; row < Side; ++row)
            for (int column = 0; column < Side; ++column)
                differing += host.Pixel(column, row) != expected[static_cast<std::size_t>(row * Side + column)];
        QCOMPARE(differing, 0);

        // Each arithmetic's steps are counted by the code that took them.
        const std::int64_t x87 = RunStepsWith(Arithmetic::X87), software = RunStepsWith(Arithmetic::Software);
        QCOMPARE(x87 + software, std::int64_t(steps));
        QFETCH_GLOBAL(std::optional<Arithmetic>, arithmetic);
        const bool both = RunCanStepWith(Arithmetic::X87) && RunCanStepWith(Arithmetic::Software);
        if (arithmetic) {
            QCOMPARE(RunStepsWith(*arithmetic), std::int64_t(steps));
        } else if (both && FmaAvailable()) {
            QVERIFY(x87 > 0);
            QVERIFY(software > 0);
            for (const Arithmetic measured : {Arithmetic::X87, Arithmetic::Software}) {
                const double rate = RunMeasuredRate(measured);
                QVERIFY2(std::isfinite(rate) && rate > 0, qPrintable(QStringLiteral("measured %1 steps a second").arg(rate)));
            }
            // The rates reported are each arithmetic's own: where one was
            // clearly the faster, the race gave it most of the steps.
            const double x87Rate = RunMeasuredRate(Arithmetic::X87), softwareRate = RunMeasuredRate(Arithmetic::Software);
            if (std::max(x87Rate, softwareRate) > 1.1 * std::min(x87Rate, softwareRate))
                QVERIFY2((x87Rate > softwareRate) == (x87 > software),
                         qPrintable(QStringLiteral("x87 %1 steps at %2 a second, software %3 at %4")
                                        .arg(x87).arg(x87Rate).arg(software).arg(softwareRate)));
        } else {
            if (both)
                qInfo("This processor has no fused multiply-add: the run steps with the x87 alone, and races nothing.");
            QCOMPARE(RunStepsWith(RunCanStepWith(Arithmetic::X87) ? Arithmetic::X87 : Arithmetic::Software),
                     std::int64_t(steps));
        }
    }

#if SALTINO_X87
    // A thread that Windows starts computes with 53-bit doubles on the x87
    // (its control word is 0x027F, where the program's main thread has
    // 0x037F), and what the window does in a hand-over may leave it so too
    // (a DLL that Windows loads may set it): a run in such a thread, or whose
    // every hand-over sets it, is the orbit all the same, bit for bit.
    void doublePrecisionControlWord_data()
    {
        QTest::addColumn<bool>("atEveryHandOver");
        QTest::newRow("in the run's thread") << false;
        QTest::newRow("at every hand-over") << true;
    }

    void doublePrecisionControlWord()
    {
        QFETCH(bool, atEveryHandOver);
        constexpr std::int32_t Steps = 100000;
        const auto setDoublePrecision = [] {
            const std::uint16_t doublePrecision = 0x027F;
            asm volatile("fldcw %0" : : "m"(doublePrecision));
        };
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        host.onHandOver = [&] {
            PlotState.StopFlag = PlotState.StepCount >= Steps;
            if (atEveryHandOver)
                setDoublePrecision();
        };
        std::thread([&] {
            setDoublePrecision();
            PlotLoop();
        }).join();
        const std::int32_t steps = PlotState.StepCount;
        const double runX = PlotState.x, runY = PlotState.y;
        InitPlotState(Size, Size);
        // The step that sees the stop request is made, not drawn.
        for (std::int32_t step = 1; step <= steps; ++step)
            StepOrbit();
        QCOMPARE(std::bit_cast<std::uint64_t>(runX), std::bit_cast<std::uint64_t>(PlotState.x));
        QCOMPARE(std::bit_cast<std::uint64_t>(runY), std::bit_cast<std::uint64_t>(PlotState.y));
    }
#endif

    void firstPointsAndFirstHandOver()
    {
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        std::vector<std::uint32_t> atFirstHandOver;
        host.onHandOver = [&] {
            if (PlotState.StepCount == 10)
                atFirstHandOver = {host.Pixel(Centre, Centre - 1), host.Pixel(Centre, Centre),
                                   host.Pixel(Centre - 1, Centre), host.Pixel(Centre + 2, Centre + 1),
                                   host.Pixel(Centre - 1, Centre - 2), host.Pixel(Centre, Centre + 1),
                                   host.Pixel(Centre, Centre + 2)};
            if (PlotState.StepCount == 20)
                PlotState.StopFlag = true;
        };
        PlotLoop();

        QCOMPARE(PlotState.CentreX, Centre);
        // Nine points are drawn before the first hand-over, later ones over earlier ones.
        const std::vector<std::uint32_t> expected = {
            Argb(0x000020), Argb(0x000060), Argb(0x000080), Argb(0x000100),
            Argb(0x000120), Argb(0x0000E0), RecordingHost::Background};
        QCOMPARE(atFirstHandOver, expected);
        QCOMPARE(host.Pixel(Centre + FirstTenPoints[9].column, Centre + FirstTenPoints[9].row),
                 Argb(FirstTenPoints[9].colour));
        QCOMPARE(host.handOverCounts, (std::vector<std::int32_t>{10, 20}));
        QCOMPARE(host.runsEnded, 1);
        QVERIFY(!PlotRunActive());
    }

    // The step of the hand-over that sees the stop request is taken but not drawn.
    void stopLeavesThatStepUndrawn()
    {
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        StopAtStep(host, 10);
        PlotLoop();
        QCOMPARE(PlotState.StepCount, 10);
        QCOMPARE(host.DrawnPixelCount(), 6);
        QCOMPARE(host.Pixel(Centre, Centre + 2), RecordingHost::Background);

        const double stoppedX = PlotState.x;
        const double stoppedY = PlotState.y;
        InitPlotState(0, 0);
        for (int i = 0; i < 10; ++i)
            StepOrbit();
        QCOMPARE(stoppedX, PlotState.x);
        QCOMPARE(stoppedY, PlotState.y);
    }

    void handOversFallOnMultiplesOfTen_data()
    {
        QTest::addColumn<int>("startCount");
        QTest::addColumn<std::vector<std::int32_t>>("handOvers");
        QTest::newRow("from 0") << 0 << std::vector<std::int32_t>{10, 20, 30};
        QTest::newRow("from 7") << 7 << std::vector<std::int32_t>{10, 20, 30};
        QTest::newRow("from 9") << 9 << std::vector<std::int32_t>{10, 20, 30};
        QTest::newRow("from 10") << 10 << std::vector<std::int32_t>{20, 30};
    }

    void handOversFallOnMultiplesOfTen()
    {
        QFETCH(int, startCount);
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        PlotState.StepCount = startCount;
        StopAtStep(host, 30);
        PlotLoop();
        QFETCH(std::vector<std::int32_t>, handOvers);
        QCOMPARE(host.handOverCounts, handOvers);
    }

    // Start inside a hand-over moves the figure but never starts a second run.
    void reentryShiftsTheCentreOnly()
    {
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        int entries = 0;
        host.onHandOver = [&] {
            if (PlotState.StepCount == 10 || PlotState.StepCount == 20) {
                ++entries;
                PlotState.StopFlag = PlotState.StepCount == 10;
                PlotLoop();
                PlotState.StopFlag = false;
            }
            if (PlotState.StepCount == 30)
                PlotState.StopFlag = true;
        };
        PlotLoop();
        QCOMPARE(entries, 2);
        QCOMPARE(PlotState.CentreX, Centre + 4);
        QCOMPARE(PlotState.CentreY, Centre);
        QCOMPARE(host.maxHandOverDepth, 1);
        QCOMPARE(host.runsEnded, 1);
        QCOMPARE(host.handOverCounts, (std::vector<std::int32_t>{10, 20, 30}));
    }

    // A long run over a tiny area: every point outside it is dropped, none
    // reaches the memory around it, and the orbit goes on regardless.
    void pointsOutsideTheAreaAreDropped()
    {
        RecordingHost host(3, 2);
        StartUpStateCentredAt(1, 1);
        PlotState.Zoom = 10;
        StopAtStep(host, 100000);
        PlotLoop();
        QCOMPARE(PlotState.StepCount, 100000);
        QVERIFY(host.DrawnPixelCount() > 0);
        QVERIFY(host.GuardBandUntouched());
    }

    void zeroZoomDrawsOnTheCentre()
    {
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        PlotState.Zoom = 0;
        StopAtStep(host, 1000);
        PlotLoop();
        QCOMPARE(host.DrawnPixelCount(), 1);
        QCOMPARE(host.Pixel(Centre, Centre), Argb(PointColour(999)));
    }

    // With b = c = 0 the orbit of (0.3, 0.3) under a = 0.3 cycles through
    // (0.3, 0), (0, 0), (0, 0.3), (0.3, 0.3). At zoom 5 the extended product
    // 5 * 0.3 is 1.49999999999999994449, so the point lies at offset 1, where
    // a product rounded to double (1.5) would go to 2.
    void zoomFiveUsesTheExtendedProduct()
    {
        RecordingHost host(Size, Size);
        PlotState.FormulaFn = SignX;
        PlotState.a = PlotState.x = PlotState.y = 0.3;
        PlotState.Zoom = 5;
        PlotState.CentreX = Centre - 2;
        PlotState.CentreY = Centre;
        StopAtStep(host, 10);
        PlotLoop();
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                QCOMPARE(host.Pixel(Centre + column, Centre + row) != RecordingHost::Background, column < 2);
    }

    // The counter wraps from 2147483646 to 0 at the step that would make it
    // 2147483647; that step is drawn with colour 0 and makes no hand-over.
    void counterWraps()
    {
        RecordingHost host(1000, 1000);
        StartUpStateCentredAt(500, 500);
        PlotState.Zoom = 100;
        PlotState.StepCount = 2147483639;
        host.onHandOver = [&] {
            if (PlotState.StepCount == 2147483640)
                host.Erase();
            else
                PlotState.StopFlag = true;
        };
        PlotLoop();
        QCOMPARE(host.handOverCounts, (std::vector<std::int32_t>{2147483640, 10}));
        std::set<std::uint32_t> expected;
        // The point of the step that handed over is drawn after the hand-over.
        for (std::int32_t n = 2147483640; n <= 2147483646; ++n)
            expected.insert(Argb(PointColour(n)));
        for (std::int32_t n = 0; n <= 9; ++n)
            expected.insert(Argb(PointColour(n)));
        QCOMPARE(expected.size(), std::size_t(17));
        QCOMPARE(host.DrawnColours(), expected);
    }

    void outOfRangePixelIsAnError_data()
    {
        QTest::addColumn<double>("coordinate");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("fails");
        QTest::newRow("far out, zoom 10") << 1e18 << 10.0 << true;
        QTest::newRow("far out, zoom 1") << 1e18 << 1.0 << false;
        QTest::newRow("2^63") << 0x1p63 << 1.0 << true;
        QTest::newRow("below 2^63") << 0x1p63 - 1024 << 1.0 << false;
        QTest::newRow("-2^63") << -0x1p63 << 1.0 << false;
        QTest::newRow("below -2^63") << -0x1p63 - 2048 << 1.0 << true;
        QTest::newRow("infinity at zoom 0") << std::numeric_limits<double>::infinity() << 0.0 << true;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 1.0 << true;
    }

    // The four-cycle puts the coordinate into x at the first step (and a - x
    // into y at the second, which may fail in turn).
    void outOfRangePixelIsAnError()
    {
        QFETCH(double, coordinate);
        QFETCH(bool, fails);
        RecordingHost host(Size, Size);
        PlotState.FormulaFn = SignX;
        PlotState.y = coordinate;
        QFETCH(double, zoom);
        PlotState.Zoom = zoom;
        StopAtStep(host, 10);
        bool raisedAtFirstStep = false;
        try {
            PlotLoop();
        } catch (const InvalidOperationError&) {
            raisedAtFirstStep = PlotState.StepCount == 1;
        }
        QCOMPARE(raisedAtFirstStep, fails);
        QVERIFY(!PlotRunActive());
        QCOMPARE(host.runsEnded, 1);
        if (fails) {
            QVERIFY(!PlotState.StopFlag);
            QCOMPARE(PlotState.StepCount, 1);
            QVERIFY(host.handOverCounts.empty());
            QCOMPARE(std::bit_cast<std::uint64_t>(PlotState.x), std::bit_cast<std::uint64_t>(coordinate));
        }
    }

    // Under the default policy only some hand-overs dispatch, at least a slice
    // of time apart, and always at a step that is a multiple of ten.
    void timeSlicedDispatches()
    {
        using namespace std::chrono;
        SetDispatchPolicy(DispatchPolicy::TimeSliced(milliseconds(1), 10));
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        std::vector<DispatchPolicy::Clock::time_point> times;
        host.onHandOver = [&] {
            times.push_back(DispatchPolicy::Clock::now());
            PlotState.StopFlag = times.size() == 20;
        };
        PlotLoop();
        QCOMPARE(times.size(), std::size_t(20));
        for (std::size_t i = 1; i < times.size(); ++i)
            QVERIFY(times[i] - times[i - 1] >= milliseconds(1));
        for (std::int32_t count : host.handOverCounts)
            QCOMPARE(count % 10, 0);
        QVERIFY(host.handOverCounts.back() > 10 * 20);
        QCOMPARE(PlotState.StepCount, host.handOverCounts.back());
    }

    // What a dispatch changes counts from the next step on, and the run ends
    // at the dispatch that sees the stop request, its point undrawn.
    void timeSlicedChangesAndStop()
    {
        SetDispatchPolicy(DispatchPolicy::TimeSliced());
        RecordingHost host(1000, 1000);
        StartUpStateCentredAt(500, 500);
        PlotState.Zoom = 100;
        std::vector<std::int32_t> changedAt;
        host.onHandOver = [&] {
            changedAt.push_back(PlotState.StepCount);
            if (changedAt.size() == 1) {
                PlotState.a = 0.5;
                PlotState.FormulaFn = SignXc;
            } else if (changedAt.size() == 2) {
                PlotState.b = 0.7;
            } else {
                PlotState.StopFlag = true;
                host.Erase();
            }
        };
        PlotLoop();
        QCOMPARE(changedAt.size(), std::size_t(3));
        QCOMPARE(host.DrawnPixelCount(), 0);
        QCOMPARE(host.labels, std::vector<std::string>{"xc"});
        QCOMPARE(PlotState.StepCount, changedAt[2]);
        const double x = PlotState.x;
        const double y = PlotState.y;
        InitPlotState(0, 0);
        for (std::int32_t step = 0; step < changedAt[2]; ++step) {
            if (step == changedAt[0]) {
                PlotState.a = 0.5;
                PlotState.FormulaFn = SignXc;
            }
            if (step == changedAt[1])
                PlotState.b = 0.7;
            StepOrbit();
        }
        QCOMPARE(x, PlotState.x);
        QCOMPARE(y, PlotState.y);
    }

    // A stop request already standing when the run is entered ends it at its
    // first hand-over, whether or not that one dispatches.
    void standingStopEndsAtTheFirstHandOver()
    {
        SetDispatchPolicy(DispatchPolicy::TimeSliced(std::chrono::hours(1)));
        RecordingHost host(Size, Size);
        StartUpStateCentredAt(Centre, Centre);
        PlotState.StopFlag = true;
        PlotLoop();
        QCOMPARE(PlotState.StepCount, 10);
        QCOMPARE(host.DrawnPixelCount(), 6);
    }

    void noHostOnlyShifts()
    {
        PlotState.CentreX = 7;
        PlotLoop();
        QCOMPARE(PlotState.CentreX, 9);
        QVERIFY(!PlotRunActive());
    }
};

QTEST_APPLESS_MAIN(TestPlottingRun)
#include "tst_plottingrun.moc"
