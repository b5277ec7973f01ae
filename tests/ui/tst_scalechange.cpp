#include <QTest>

#include <QElapsedTimer>

#include "DispatchPolicy.h"
#include "PaintBox.h"
#include "StatusBar.h"
#include "WindowFixture.h"
#include "WindowPlotHost.h"

namespace {

// A drawing area whose screen changes its scale as some platforms report
// it: the new ratio shows at the next repaint, with no event before.
class RescaledPaintBox : public PaintBox {
public:
    void Rescale(int newRatio) { ratio = newRatio; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        if (metric == PdmDevicePixelRatio)
            return ratio;
        if (metric == PdmDevicePixelRatioScaled)
            return ratio * static_cast<int>(devicePixelRatioFScale());
        return PaintBox::metric(metric);
    }

private:
    int ratio = 1;
};

// The window's host, which notes whether the canvas the run draws into
// changed while it drew a point.
class WatchingHost : public WindowPlotHost {
public:
    WatchingHost(PaintBox* area, StatusBar* statusBar) : WindowPlotHost(area, statusBar), area(area) {}

    void PointDrawn(std::int32_t column, std::int32_t row) override
    {
        const std::uint32_t* before = area->Target().bits;
        WindowPlotHost::PointDrawn(column, row);
        changedUnderTheRun |= area->Target().bits != before;
    }

    bool changedUnderTheRun = false;

private:
    PaintBox* area;
};

}

// The drawing area's scale changed while a run draws: the canvas follows it.
// It changes only where the run reloads its view, never while it draws a
// point, so no point goes into a canvas that is gone.
class TestScaleChange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWindowTests(); }

    void cleanup() { SetDispatchPolicy(DispatchPolicy::TimeSliced()); }

    // The plain port's policy repaints after every point, outside any dispatch.
    void rescaledDuringARunThatRepaintsEveryPoint()
    {
        PlotState = PlotStateRecord();
        InitPlotState(512, 526);
        SetDispatchPolicy(DispatchPolicy::EveryHandOver(true));
        RescaledPaintBox area;
        area.resize(512, 526);
        StatusBar statusBar;
        WatchingHost host(&area, &statusBar);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        AttachPlotHost(&host);
        std::int32_t stepsBefore = -1;
        QTimer::singleShot(50, [&] {
            area.Rescale(2);
            stepsBefore = PlotState.StepCount;
        });
        // The run is stopped once it has drawn a good many points at the new
        // scale, however slowly the machine runs it, or after a long while.
        QElapsedTimer sinceStart;
        sinceStart.start();
        QTimer watch;
        watch.callOnTimeout([&] {
            const bool drewOn = stepsBefore >= 0 && PlotState.StepCount > stepsBefore + 100;
            if (drewOn || sinceStart.hasExpired(10000))
                PlotState.StopFlag = true;
        });
        watch.start(5);
        PlotLoop();
        AttachPlotHost(nullptr);
        QVERIFY(PlotState.StepCount > stepsBefore + 100);
        QVERIFY2(!host.changedUnderTheRun, "the canvas changed while the run drew a point");
        QTRY_COMPARE(area.Canvas().devicePixelRatio(), 2.0);
        QCOMPARE(area.Canvas().size(), QSize(1024, 1052));
    }
};

QTEST_MAIN(TestScaleChange)
#include "tst_scalechange.moc"
