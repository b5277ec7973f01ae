#include <QtTest>

#include <QScreen>
#include <QWindow>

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

// The drawing area's scale changed while a run draws: the canvas follows it,
// and the run draws on into the new one. The canvas changes only where the
// run reloads its view, never while it draws a point; the sanitizer build
// sees that no point goes into a canvas that is gone.
class TestScaleChange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitWindowTests();
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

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
        std::int32_t stepsBefore = 0;
        QTimer::singleShot(50, [&] {
            area.Rescale(2);
            stepsBefore = PlotState.StepCount;
        });
        QTimer::singleShot(150, [] { PlotState.StopFlag = true; });
        PlotLoop();
        AttachPlotHost(nullptr);
        QVERIFY(PlotState.StepCount > stepsBefore + 100);
        QVERIFY2(!host.changedUnderTheRun, "the canvas changed while the run drew a point");
        QTRY_COMPARE(area.Canvas().devicePixelRatio(), 2.0);
        QCOMPARE(area.Canvas().size(), QSize(1024, 1052));
    }

    // The whole window moved to a screen of another scale, under each policy.
    void movedDuringARun_data()
    {
        QTest::addColumn<int>("policy");
        QTest::newRow("time sliced") << 0;
        QTest::newRow("every hand-over") << 1;
        QTest::newRow("every hand-over, repainting every point") << 2;
    }

    void movedDuringARun()
    {
        QFETCH(int, policy);
        FailOnConnectionWarnings();
        PlotState = PlotStateRecord();
        SetDispatchPolicy(policy == 0 ? DispatchPolicy::TimeSliced() : DispatchPolicy::EveryHandOver(policy == 2));
        QScreen* plain = QGuiApplication::screens().at(0);
        QScreen* scaled = QGuiApplication::screens().at(1);
        TForm1 window;
        window.move(plain->geometry().topLeft() + QPoint(16, 16));
        auto* area = Find<PaintBox>(&window, "PaintBox1");
        // The first run starts as the window is activated; these come at its hand-overs.
        qreal ratioBefore = 0;
        std::int32_t stepsOnThePlainScreen = 0;
        QTimer::singleShot(100, [&] {
            ratioBefore = area->Canvas().devicePixelRatio();
            stepsOnThePlainScreen = PlotState.StepCount;
            window.windowHandle()->setScreen(scaled);
            window.move(scaled->geometry().topLeft() + QPoint(16, 16));
        });
        QTimer::singleShot(400, [] { PlotState.StopFlag = true; });
        window.Show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(QTest::qWaitFor([] { return !PlotRunActive(); }));
        QCOMPARE(ratioBefore, 1.0);
        QVERIFY(stepsOnThePlainScreen > 0);
        QVERIFY(PlotState.StepCount > stepsOnThePlainScreen + 100);

        QCOMPARE(window.devicePixelRatioF(), 2.0);
        QTRY_COMPARE(area->Canvas().devicePixelRatio(), 2.0);
        QCOMPARE(area->Canvas().size(), QSize(1024, 1052));
        // The points drawn since: the canvas was made anew for the new scale.
        QVERIFY(CountOtherThan(area->Canvas(), area->palette().color(QPalette::Window).rgb()) > 0);
    }
};

QTEST_MAIN(TestScaleChange)
#include "tst_scalechange.moc"
