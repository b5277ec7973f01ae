#include <QTest>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>

#include <random>

#include "Application.h"
#include "Clipboard.h"
#include "ColourPicker.h"
#include "ColourSwatch.h"
#include "Extended.h"
#include "OrbitModel.h"
#include "PlottingRun.h"
#include "RadioButton.h"
#include "ResidentMemory.h"
#include "Saltino1.h"
#include "TrackBar.h"
#include "WindowFixture.h"

namespace {

// Whether v is k / divisor for a whole k from 0 to 1000, as the sliders give it.
bool IsSliderValue(double v, int divisor)
{
    const long k = std::lround(v * divisor);
    return k >= 0 && k <= 1000 && v == static_cast<double>(Extended(k) / divisor);
}

// The parameters of the orbit from a given step on.
struct Change {
    std::int64_t step;
    double a;
    double b;
    double c;
    SignFunction formula;
};

}

// The real window at full speed under a seeded random storm of user actions.
class TestStorm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWindowTests(); }

    void storm()
    {
        const QByteArray seedText = qgetenv("SALTINO_STORM_SEED");
        const unsigned seed = seedText.isEmpty() ? std::random_device()() : seedText.toUInt();
        const double seconds = qEnvironmentVariableIsSet("SALTINO_STORM_SECONDS")
                                   ? qEnvironmentVariable("SALTINO_STORM_SECONDS").toDouble()
                                   : 30.0;
        qInfo("storm seed %u (SALTINO_STORM_SEED=%u replays it), %.0f s on %s", seed, seed, seconds,
              qPrintable(QGuiApplication::platformName()));
        random.seed(seed);

        PlotState = PlotStateRecord();
        window = std::make_unique<TForm1>();
        LogChange();
        QTimer::singleShot(0, this, &TestStorm::Tick);
        QElapsedTimer elapsed;
        elapsed.start();
        window->Show();
        std::size_t residentAfterWarmUp = 0;
        while (elapsed.elapsed() < seconds * 1000) {
            QTest::qWait(50);
            if (residentAfterWarmUp == 0 && elapsed.elapsed() > seconds * 200)
                residentAfterWarmUp = ResidentBytes();
        }
        ending = true;
        QTimer::singleShot(0, [] { PlotState.StopFlag = true; });
        QVERIFY(QTest::qWaitFor([] { return !PlotRunActive() && QApplication::activeModalWidget() == nullptr; }, 20000));
        const std::size_t residentAtEnd = ResidentBytes();
        qInfo("%d actions, %lld steps, resident %.1f MB after warm-up, %.1f MB at the end", actions,
              static_cast<long long>(TotalSteps()), residentAfterWarmUp / 1048576.0, residentAtEnd / 1048576.0);

        QVERIFY(actions > 100);
        QVERIFY(IsSliderValue(PlotState.a, 10));
        QVERIFY(IsSliderValue(PlotState.b, 10));
        QVERIFY(IsSliderValue(PlotState.c, 10));
        QVERIFY(IsSliderValue(PlotState.Zoom, 100));
        QVERIFY(PlotState.StepCount >= 0 && PlotState.StepCount <= 2147483646);
        // A reader that cannot tell the figure gives 0, which any growth passes.
        QVERIFY2(residentAfterWarmUp > 0 && residentAtEnd > 0, "the resident memory was measured");
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(residentAtEnd < residentAfterWarmUp + 20 * 1048576, "resident memory grew");
#else
        // AddressSanitizer keeps freed memory in quarantine, so the resident
        // size grows by design; its leak check takes the place of this one.
#endif

        const double x = PlotState.x;
        const double y = PlotState.y;
        Replay();
        QCOMPARE(x, PlotState.x);
        QCOMPARE(y, PlotState.y);
        window.reset();
    }

private:
    // The next action is due before this one is done: a Start runs the plotting
    // run, and a dialog its own loop, inside the action, and both must go on
    // meeting actions.
    void Tick()
    {
        if (ending)
            return;
        QTimer::singleShot(Pick(16), this, &TestStorm::Tick);
        Act();
    }

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    template <class T>
    T* Control(const char* name) { return window->findChild<T*>(QLatin1String(name)); }

    void Click(const char* name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }

    // One action of a user; with a dialog open, the only thing to do is close it.
    void Act()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* picker = qobject_cast<ColourPicker*>(modal)) {
                if (Pick(2) == 0) {
                    const auto swatches = picker->findChildren<ColourSwatch*>();
                    QTest::mouseClick(swatches[Pick(static_cast<int>(swatches.size()))], Qt::LeftButton);
                    picker->accept();
                } else {
                    picker->reject();
                }
            } else if (auto* message = qobject_cast<QMessageBox*>(modal)) {
                QTest::keyClick(message, Pick(2) == 0 ? Qt::Key_Return : Qt::Key_Escape);
            }
            return;
        }
        ++actions;
        static const char* const sliders[] = {"TrackBarA", "TrackBarB", "TrackBarC", "TrackBarFactor"};
        static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        static const char* const radios[] = {"RadioButtonx", "RadioButtonxc", "RadioButtonbxc"};
        switch (Pick(14)) {
        case 0:
        case 1:
        case 2:
            QTest::keyClick(Control<TrackBar>(sliders[Pick(4)]), keys[Pick(6)]);
            break;
        case 3: {
            auto* slider = Control<TrackBar>(sliders[Pick(4)]);
            const QPoint from(Pick(slider->width() + 1), slider->height() / 3);
            const QPoint to(Pick(slider->width() + 1), slider->height() / 3);
            QTest::mousePress(slider, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(slider, &move);
            QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
            break;
        }
        case 4: {
            auto* radio = Control<RadioButton>(radios[Pick(3)]);
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
            break;
        }
        case 5:
            Click("StartButton");
            break;
        case 6:
            Click("StopButton");
            break;
        case 7:
            Click("ButtonClear");
            break;
        case 8:
            window->resize(Pick(3) == 0 ? QSize(Pick(2) * 300, Pick(2) * 300) : QSize(100 + Pick(800), 20 + Pick(700)));
            break;
        case 9:
            Click("Button3");
            break;
        case 10:
            Click("Button4");
            break;
        case 11:
            Clipboard::SetAvailable(Pick(4) != 0);
            Click("Button6");
            Clipboard::SetAvailable(true);
            break;
        case 12:
            Click("Button2");
            break;
        case 13:
            QTest::keyClick(window.get(), Qt::Key(Qt::Key_A + Pick(26)), Qt::AltModifier);
            break;
        }
        LogChange();
    }

    std::int64_t TotalSteps() const { return wraps * 2147483647LL + PlotState.StepCount; }

    // Handlers change the parameters only at hand-overs, so the orbit from the
    // step counted now on uses the parameters now in force.
    void LogChange()
    {
        if (PlotState.StepCount < lastCount)
            ++wraps;
        lastCount = PlotState.StepCount;
        const Change change{TotalSteps(), PlotState.a, PlotState.b, PlotState.c, PlotState.FormulaFn};
        if (changes.empty() || change.a != changes.back().a || change.b != changes.back().b
            || change.c != changes.back().c || change.formula != changes.back().formula)
            changes.push_back(change);
    }

    // The same steps with the same changes at the same counts, one StepOrbit at a time.
    void Replay()
    {
        const std::int64_t total = TotalSteps();
        InitPlotState(0, 0);
        std::size_t next = 0;
        for (std::int64_t step = 0; step < total; ++step) {
            while (next < changes.size() && changes[next].step <= step) {
                PlotState.a = changes[next].a;
                PlotState.b = changes[next].b;
                PlotState.c = changes[next].c;
                PlotState.FormulaFn = changes[next].formula;
                ++next;
            }
            StepOrbit();
        }
    }

    std::mt19937 random;
    std::unique_ptr<TForm1> window;
    std::vector<Change> changes;
    std::int32_t lastCount = 0;
    std::int64_t wraps = 0;
    int actions = 0;
    bool ending = false;
};

QTEST_MAIN(TestStorm)
#include "tst_storm.moc"
