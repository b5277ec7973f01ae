/*
 * Drives the real window through its sliders, radio buttons and accelerators, and checks that each
 * input reaches the shared PlotState and the status bar. Tests about controls let the first run
 * end and then send input; tests about a live run use RunWith, which acts from a timer while the
 * run draws and then stops it. PlotState is global, so it is reset before each test, and values
 * wanted after a replay must be copied first. Expected numbers are written with a point and
 * converted to the system's separator.
 */
#include <QTest>

#include <QLabel>
#include <QLocale>
#include <QString>
#include <QStyle>
#include <QStyleOptionSlider>

#include "AnnounceLocale.h"
#include "Application.h"
#include "NumberFormat.h"
#include "OrbitModel.h"
#include "PaintBox.h"
#include "PlottingRun.h"
#include "RadioButton.h"
#include "Saltino1.h"
#include "StatusBar.h"
#include "TrackBar.h"
#include "WindowFixture.h"

namespace {

// Asks the system locale rather than Application, so that the expected texts are independent of
// the value being tested.
QString Separator()
{
    return QLocale::system().decimalPoint().left(1);
}

// "0.3" with the locale's separator.
QString Decimal(const char* text)
{
    // Only points are replaced; the commas between the entries stay. With a decimal comma "a: 0.3,
    // b: 2.4" becomes "a: 0,3, b: 2,4".
    return QString::fromLatin1(text).replace(QLatin1Char('.'), Separator());
}

// On the offscreen platform a radio button takes a click on its indicator.
void ClickRadio(RadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Asks the style where a part of the slider lies, since thumb and groove differ between styles.
// The option must carry the current range and position, because the place of the thumb is computed
// from them.
QRect SliderPart(const TrackBar* trackBar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(trackBar);
    option.orientation = trackBar->orientation();
    option.minimum = trackBar->minimum();
    option.maximum = trackBar->maximum();
    option.sliderPosition = option.sliderValue = trackBar->Position();
    option.tickPosition = trackBar->tickPosition();
    option.tickInterval = trackBar->tickInterval();
    option.subControls = QStyle::SC_All;
    return trackBar->style()->subControlRect(QStyle::CC_Slider, &option, part, trackBar);
}

// In these tests panel 0 holds a, b and c, panel 1 the zoom and panel 3 the label of the sign
// function.
QString Panel(const QWidget* window, int index)
{
    return Find<StatusBar>(window, "StatusBar1")->PanelText(index);
}

// Replays the orbit from the start-up state: `before` steps as it starts, then
// `after` steps with a changed.
void ReplayWithParameterChange(int before, double newA, int after)
{
    // This overwrites the global PlotState, so a caller must copy the results of its own run
    // beforehand.
    InitPlotState(0, 0);
    for (int i = 0; i < before; ++i)
        StepOrbit();
    PlotState.a = newA;
    for (int i = 0; i < after; ++i)
        StepOrbit();
}

// Lets the window's first run draw, calling `during` at its first dispatch
// after `delay` milliseconds once the run has taken steps, and stops it once
// it has taken more, however slowly a busy machine runs it.
template <class During>
std::unique_ptr<TForm1> RunWith(int delay, During&& during)
{
    auto window = std::make_unique<TForm1>();
    TForm1* shown = window.get();
    // -1 means that `during` has not been called yet; afterwards this holds the step count at the
    // call.
    std::int32_t stepsAtCall = -1;
    QTimer watch;
    // The timer fires when the run dispatches events. The first tick that finds steps taken calls
    // `during`; a later tick stops the run only if the count has grown. With the call at step 500,
    // a tick that still sees 500 waits and one that sees 620 stops, so at least one step follows
    // the change.
    watch.callOnTimeout([&] {
        if (!RunHasStepped())
            return;
        if (stepsAtCall < 0) {
            during(shown);
            stepsAtCall = PlotState.StepCount;
        } else if (PlotState.StepCount > stepsAtCall) {
            PlotState.StopFlag = true;
            watch.stop();
        }
    });
    watch.start(delay);
    window->Show();
    // Setting the flag only asks the run to end, so the wait also needs the run to be inactive
    // before the state is read. On a timeout the result is null, which callers must check.
    if (!QTest::qWaitFor([] { return PlotState.StopFlag && !PlotRunActive(); }))
        return nullptr;
    return window;
}

}

class TestParameters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before any test builds a window.
        InitWindowTests();
        // The comma run must really have a comma.
        if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de_DE")))
            QCOMPARE(Application::DecimalSeparator(), QLatin1Char(','));
    }

    void init()
    {
        // QTest calls init before each test function and before each row of a table, so no
        // parameter set by one case reaches the next.
        FailOnConnectionWarnings();
        PlotState = PlotStateRecord();
    }

    void readOutsAtStart()
    {
        TForm1 window;
        QCOMPARE(Find<TrackBar>(&window, "TrackBarA")->Position(), 3);
        QCOMPARE(Find<TrackBar>(&window, "TrackBarB")->Position(), 24);
        QCOMPARE(Find<TrackBar>(&window, "TrackBarC")->Position(), 10);
        QCOMPARE(Find<TrackBar>(&window, "TrackBarFactor")->Position(), 100);
        // The sliders hold integers: a, b and c are tenths and the zoom is hundredths. Position 3
        // reads 0.3, 24 reads 2.4, and both 10 and the zoom's 100 read as a plain 1.
        QCOMPARE(Panel(&window, 0), Decimal("a: 0.3, b: 2.4, c: 1"));
        QCOMPARE(Panel(&window, 1), QStringLiteral("Zoom: 1"));
        QCOMPARE(PlotState.a, 0.3);
        QCOMPARE(PlotState.Zoom, 1.0);
    }

    void sliders()
    {
        TForm1 window;
        for (const char* name : {"TrackBarA", "TrackBarB", "TrackBarC", "TrackBarFactor"}) {
            auto* slider = Find<TrackBar>(&window, name);
            QCOMPARE(slider->orientation(), Qt::Horizontal);
            QCOMPARE(slider->minimum(), 0);
            QCOMPARE(slider->maximum(), 1000);
            // One line step is thus 0.1 for a, b and c but 0.01 for the zoom, and a page step is
            // twice that.
            QCOMPARE(slider->singleStep(), 1);
            QCOMPARE(slider->pageStep(), 2);
            QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
            QCOMPARE(slider->tickInterval(), 1);
            QVERIFY(slider->focusPolicy() & Qt::TabFocus);
        }
    }

    // Each row starts from the start-up positions, so the results follow from them: b goes from 24
    // by a page step of 2 to 26 and reads 2.6, and the zoom from 100 to 98 and reads 0.98. Home
    // and End go to the limits 0 and 1000.
    void keyboard_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("readOut");
        QTest::newRow("a, line step") << "TrackBarA" << int(Qt::Key_A) << int(Qt::Key_Right) << 4 << 0 << "a: 0.4, b: 2.4, c: 1";
        QTest::newRow("b, page step") << "TrackBarB" << int(Qt::Key_B) << int(Qt::Key_PageUp) << 26 << 0 << "a: 0.3, b: 2.6, c: 1";
        QTest::newRow("c, line step back") << "TrackBarC" << int(Qt::Key_C) << int(Qt::Key_Left) << 9 << 0 << "a: 0.3, b: 2.4, c: 0.9";
        QTest::newRow("c, end") << "TrackBarC" << int(Qt::Key_C) << int(Qt::Key_End) << 1000 << 0 << "a: 0.3, b: 2.4, c: 100";
        QTest::newRow("zoom, page step back") << "TrackBarFactor" << int(Qt::Key_Z) << int(Qt::Key_PageDown) << 98 << 1 << "Zoom: 0.98";
        QTest::newRow("zoom, home") << "TrackBarFactor" << int(Qt::Key_Z) << int(Qt::Key_Home) << 0 << 1 << "Zoom: 0";
    }

    // The label's accelerator focuses its slider, whose keys then step it.
    void keyboard()
    {
        QFETCH(QString, slider);
        QFETCH(int, accelerator);
        QFETCH(int, key);
        QFETCH(int, position);
        QFETCH(int, panel);
        QFETCH(QString, readOut);
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        // The accelerator goes to the window, not to the slider, so the focus check below proves
        // that the label hands the focus on.
        QTest::keyClick(window.get(), Qt::Key(accelerator), Qt::AltModifier);
        auto* trackBar = window->findChild<TrackBar*>(slider);
        QCOMPARE(QApplication::focusWidget(), trackBar);
        QTest::keyClick(trackBar, Qt::Key(key));
        QCOMPARE(trackBar->Position(), position);
        QCOMPARE(Panel(window.get(), panel), Decimal(readOut.toLatin1().constData()));
    }

    // Every notification of the user's runs the change handler, even one that
    // leaves the position where it was.
    void notificationsWithoutChange()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* trackBar = Find<TrackBar>(window.get(), "TrackBarA");
        // Moved before the counter is connected, so this change is not counted. At the minimum the
        // Left key has nowhere to go.
        trackBar->SetPosition(0);
        int changes = 0;
        connect(trackBar, &TrackBar::OnChange, this, [&] { ++changes; });
        // A marker that does not fit position 0: a can return to 0.0 only if the handler runs and
        // writes the value again.
        PlotState.a = 42;
        QTest::keyPress(trackBar, Qt::Key_Left);
        QCOMPARE(changes, 1);
        QCOMPARE(PlotState.a, 0.0);
        // Releasing the key is a notification of its own, so a single key stroke counts twice.
        QTest::keyRelease(trackBar, Qt::Key_Left);
        QCOMPARE(changes, 2);
        // The program setting the same position raises nothing.
        trackBar->SetPosition(0);
        QCOMPARE(changes, 2);
        // -5 is limited to 0, where the slider already stands, so there is no change. 2000 is
        // limited to 1000, which is a real move and raises the third notification.
        trackBar->SetPosition(-5);
        QCOMPARE(changes, 2);
        trackBar->SetPosition(2000);
        QCOMPARE(trackBar->Position(), 1000);
        QCOMPARE(changes, 3);
    }

    void mouse()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* trackBar = Find<TrackBar>(window.get(), "TrackBarB");
        // A click beside the thumb is a page step towards the click.
        const QRect groove = SliderPart(trackBar, QStyle::SC_SliderGroove);
        // With the thumb at 24 of 1000, near the left end, a click just inside the right end lies
        // beyond it. The position goes up by one page step to 26 and does not jump to the click.
        QTest::mouseClick(trackBar, Qt::LeftButton, {}, QPoint(groove.right() - 5, groove.center().y()));
        QCOMPARE(trackBar->Position(), 26);
        QCOMPARE(PlotState.b, 2.6);
        QCOMPARE(Panel(window.get(), 0), Decimal("a: 0.3, b: 2.6, c: 1"));
    }

    // Dragging the thumb: every movement sets the value and rewrites the read-out.
    void drag()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* trackBar = Find<TrackBar>(window.get(), "TrackBarFactor");
        // Starting from the left end leaves room for three moves of 20 pixels to the right.
        trackBar->SetPosition(0);
        QPoint point = SliderPart(trackBar, QStyle::SC_SliderHandle).center();
        QTest::mousePress(trackBar, Qt::LeftButton, {}, point);
        QList<double> zooms;
        for (int step = 0; step < 3; ++step) {
            point += QPoint(20, 0);
            // In a move event the causing button is NoButton, while the held buttons must include
            // the left one for the slider to take it as a drag.
            QMouseEvent move(QEvent::MouseMove, point, trackBar->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(trackBar, &move);
            zooms << PlotState.Zoom;
            // How many positions 20 pixels cover depends on the style and the width, so the
            // expected text is built from the value reached instead of being fixed.
            QCOMPARE(Panel(window.get(), 1), QStringLiteral("Zoom: ") + FormatGeneral(PlotState.Zoom, Application::DecimalSeparator()));
        }
        QTest::mouseRelease(trackBar, Qt::LeftButton, {}, point);
        QVERIFY(zooms[0] > 0);
        QVERIFY(zooms[0] < zooms[1]);
        QVERIFY(zooms[1] < zooms[2]);
        // Releasing the button must leave value and thumb in agreement.
        QCOMPARE(PlotState.Zoom, trackBar->Position() / 100.0);
    }

    // A change made inside a run counts from the next step on; the orbit goes
    // on from its current point.
    void changeDuringARun()
    {
        std::int32_t changedAt = 0;
        auto window = RunWith(30, [&](TForm1* shown) {
            QTest::keyClick(Find<TrackBar>(shown, "TrackBarA"), Qt::Key_Right);
            // Read in the same dispatch as the key click, so it is the number of steps taken with
            // the old value of a.
            changedAt = PlotState.StepCount;
        });
        QVERIFY(window);
        QCOMPARE(PlotState.a, 0.4);
        QVERIFY(changedAt > 0);
        QVERIFY(PlotState.StepCount > changedAt);
        // Copied because the replay below starts PlotState afresh. The step count needs no copy:
        // the arguments are evaluated before the call.
        const double x = PlotState.x;
        const double y = PlotState.y;
        // If the key came at step 500 and the run ended at step 800, this repeats 500 steps with
        // the initial a and 300 with 0.4. A run that started its orbit again at the change would
        // end on another point.
        ReplayWithParameterChange(changedAt, 0.4, PlotState.StepCount - changedAt);
        QCOMPARE(x, PlotState.x);
        QCOMPARE(y, PlotState.y);
    }

    void zoomZeroDrawsOnTheCentre()
    {
        auto window = RunWith(30, [](TForm1* shown) {
            QTest::keyClick(Find<TrackBar>(shown, "TrackBarFactor"), Qt::Key_Home);
            // Points drawn at the old zoom are scattered over the canvas and would fail the scan
            // below, so they are erased once the zoom is 0. RunWith lets the run take further
            // steps, which draw anew.
            Find<PaintBox>(shown, "PaintBox1")->Erase();
        });
        QVERIFY(window);
        QCOMPARE(PlotState.Zoom, 0.0);
        QCOMPARE(Panel(window.get(), 1), QStringLiteral("Zoom: 0"));
        const QImage canvas = Find<PaintBox>(window.get(), "PaintBox1")->Canvas();
        const QRgb white = qRgb(255, 255, 255);
        // Comparing points instead of testing a flag makes a failure report the coordinates of the
        // stray pixel.
        for (int row = 0; row < canvas.height(); ++row)
            for (int column = 0; column < canvas.width(); ++column)
                if (canvas.pixel(column, row) != white)
                    QCOMPARE(QPoint(column, row), QPoint(PlotState.CentreX, PlotState.CentreY));
        // Without this an empty canvas would pass the scan above.
        QVERIFY(canvas.pixel(PlotState.CentreX, PlotState.CentreY) != white);
    }

    // The radio buttons choose the sign function; its label shows from the
    // first step after the choice, never while no run is active.
    void formulaChoice()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* x = Find<RadioButton>(window.get(), "RadioButtonx");
        auto* xc = Find<RadioButton>(window.get(), "RadioButtonxc");
        auto* bxc = Find<RadioButton>(window.get(), "RadioButtonbxc");
        // The checked button runs nothing when clicked again.
        ClickRadio(x);
        // The start-up function is SignPlain, not SignX, although the button for x is checked.
        // Clicking that button must therefore leave SignPlain in place; SignX comes only from
        // choosing x again after another button.
        QVERIFY(PlotState.FormulaFn == &SignPlain);
        QCOMPARE(Panel(window.get(), 3), QString());

        const struct {
            RadioButton* button;
            SignFunction function;
            const char* label;
        } choices[] = {{xc, SignXc, "xc"}, {bxc, SignBxc, "bxc"}, {x, SignX, "x"}};
        // Holds the label of the previous choice, which must stay visible until a run takes a
        // step. After the click on bxc the panel still reads "xc" and changes only in PlotLoop.
        QString shown;
        for (const auto& choice : choices) {
            ClickRadio(choice.button);
            QVERIFY(choice.button->isChecked());
            QVERIFY(PlotState.FormulaFn == choice.function);
            QCOMPARE(Panel(window.get(), 3), shown);
            PlotState.StopFlag = false;
            // Queued before PlotLoop is called, because the loop blocks and ends only when
            // something it dispatches sets the flag.
            Soon([] { PlotState.StopFlag = true; });
            PlotLoop();
            shown = QString::fromLatin1(choice.label);
            QCOMPARE(Panel(window.get(), 3), shown);
        }
    }

    void formulaByKeyboard()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* x = Find<RadioButton>(window.get(), "RadioButtonx");
        x->setFocus();
        QTest::keyClick(x, Qt::Key_Down);
        QVERIFY(Find<RadioButton>(window.get(), "RadioButtonxc")->isChecked());
        QVERIFY(PlotState.FormulaFn == &SignXc);
        // The arrow key moved the focus along with the check mark, so the next key goes to the
        // widget that now has the focus, not to x.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(PlotState.FormulaFn == &SignBxc);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(PlotState.FormulaFn == &SignXc);
        QTest::keyClick(window.get(), Qt::Key_1, Qt::AltModifier);
        // Qt answers a button's shortcut with an animated click that is released a moment later,
        // so the check mark has to be waited for.
        QTRY_VERIFY(x->isChecked());
        QVERIFY(PlotState.FormulaFn == &SignX);
    }

    // A new locale counts from the next text written; texts already shown
    // keep their separator.
    void localeChange()
    {
        // Kept so that the locale can be put back at the end: the separator belongs to the
        // application and would carry over into later tests.
        const QLocale original;
        const bool comma = Separator() == QLatin1String(",");
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        // Picks a locale whose separator differs from the system's, so that the test shows a
        // change in the comma run as well as in the point run.
        AnnounceLocale(window.get(), comma ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : QLocale(QLocale::German, QLocale::Germany));
        const QString newSeparator = comma ? QStringLiteral(".") : QStringLiteral(",");
        QCOMPARE(Application::DecimalSeparator(), newSeparator.front());
        QTest::keyClick(Find<TrackBar>(window.get(), "TrackBarA"), Qt::Key_Right);
        // Moving a rewrites the whole panel, so b takes the new separator too although its value
        // is unchanged. The commas between the entries are fixed text.
        QCOMPARE(Panel(window.get(), 0), "a: 0" + newSeparator + "4, b: 2" + newSeparator + "4, c: 1");
        QCOMPARE(Panel(window.get(), 1), QStringLiteral("Zoom: 1"));
        AnnounceLocale(window.get(), original);
        QCOMPARE(Application::DecimalSeparator(), Separator().front());
    }
};

QTEST_MAIN(TestParameters)
#include "tst_parameters.moc"
