/*
 * Runs the plot loop for two million steps under each pairing of three dispatch policies and four
 * formulas, with the global operator new replaced by one that counts, and requires a count of
 * zero. The host offers a drawing area made beforehand and ends the loop by raising the stop flag
 * from its hand-over. Counting is on just around the measured call, which keeps allocations by the
 * test framework and the setup out of the result.
 */
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "DispatchPolicy.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// A drawing area and a hand-over that allocate nothing themselves.
class QuietHost : public PlotHost {
public:
    explicit QuietHost(std::int32_t stopAt) : pixels(64 * 64), stopAt(stopAt)
    {
        target.bits = pixels.data();
        target.stride = 64;
        target.width = 64;
        target.height = 64;
        target.systemColours = systemColours;
    }
    const PixelTarget& DrawingTarget() override { return target; }
    // The step count is tested once per hand-over, so a run can end some steps past stopAt.
    void HandOver() override { PlotState.StopFlag = PlotState.StepCount >= stopAt; }
    void RunEnded() override {}
    void ShowFormulaLabel(const char*) override {}

private:
    std::vector<std::uint32_t> pixels;
    std::uint32_t systemColours[SystemColourTableSize] = {};
    PixelTarget target;
    std::int32_t stopAt;
};

}

void* operator new(std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc may return null for a size of 0, which would look like a failure, so one byte is
    // asked for instead.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

class TestAllocation : public QObject {
    Q_OBJECT

private slots:
    void noAllocationWhileDrawing_data()
    {
        QTest::addColumn<int>("policy");  // 0 time-sliced, 1 every hand-over, 2 and a repaint per point
        QTest::addColumn<int>("formula");
        for (int policy = 0; policy < 3; ++policy)
            for (int formula = 0; formula < 4; ++formula)
                QTest::addRow("policy %d, formula %d", policy, formula) << policy << formula;
    }

    void noAllocationWhileDrawing()
    {
        QFETCH(int, policy);
        QFETCH(int, formula);
        static constexpr SignFunction formulas[] = {SignPlain, SignX, SignXc, SignBxc};
        SetDispatchPolicy(policy == 0 ? DispatchPolicy::TimeSliced() : DispatchPolicy::EveryHandOver(policy == 2));
        QuietHost host(2000000);
        AttachPlotHost(&host);
        // PlotState is global: a fresh record keeps one row's step count and stop flag out of the
        // next.
        PlotState = PlotStateRecord();
        InitPlotState(64, 64);
        PlotState.FormulaFn = formulas[formula];
        allocations = 0;
        counting = true;
        PlotLoop();
        counting = false;
        AttachPlotHost(nullptr);
        QVERIFY(PlotState.StepCount >= 2000000);
        QCOMPARE(allocations.load(), 0L);
    }

    // The counting allocator does see allocations.
    void allocatorCounts()
    {
        allocations = 0;
        counting = true;
        auto* number = new int(5);
        counting = false;
        delete number;
        QCOMPARE(allocations.load(), 1L);
    }
};

QTEST_APPLESS_MAIN(TestAllocation)
#include "tst_allocation.moc"
