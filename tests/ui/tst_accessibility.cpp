/*
 * Checks the names, roles, values and actions that the main window offers through QAccessible, and
 * the Alt keys that reach its controls. Tests look controls up by object name with InterfaceOf or
 * Find, act on them through the accessible interface or the keyboard, and compare the outcome with
 * the widgets and with PlotState. PlotState is global and shared with the window, so init() resets
 * it before each row. Tests that need an active window or a run get theirs from
 * ShowWindowAndRunFor, the others build a TForm1 that is never shown. Clicks arrive later, through
 * the event loop, so their effects are awaited with the QTRY macros.
 */
#include <QTest>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <cmath>

#include "StatusBar.h"
#include "TrackBar.h"
#include "WindowFixture.h"

// The window as assistive technology and a keyboard-only user meet it.
namespace {

QAccessibleInterface* InterfaceOf(QWidget* window, const char* name)
{
    // findChild searches the descendants and not the window itself, so the window's own name,
    // Form1, has to be matched separately. An unknown name gives a null interface, which names()
    // checks for before using it.
    QWidget* widget = window->objectName() == QLatin1String(name) ? window : Find<QWidget>(window, name);
    return QAccessible::queryAccessibleInterface(widget);
}

// Pressing a button, like its accelerator, clicks it a moment later.
void Press(QWidget* window, const char* name)
{
    InterfaceOf(window, name)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

}

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWindowTests(); }

    void init()
    {
        // Qt Test drops this setting when a test function ends, so it has to be made again here
        // and not once in initTestCase().
        FailOnConnectionWarnings();
        // Comes before a test builds its window, so that the step count, stop flag or slider
        // values of an earlier row do not carry over.
        PlotState = PlotStateRecord();
    }

    // Captions give the names, without their accelerator marks.
    void names_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // The object name doubles as the row's tag, so a failure says which control it concerns.
        // Names are decoded as UTF-8, object names as Latin-1.
        const auto row = [](const char* object, QAccessible::Role role, const char* name) {
            QTest::newRow(object) << QString::fromLatin1(object) << int(role) << QString::fromUtf8(name);
        };
        row("Form1", QAccessible::Window, "Saltino");
        row("PaintBox1", QAccessible::Graphic, "Drawing area");
        row("StatusBar1", QAccessible::StatusBar, "Status");
        row("GroupBox1", QAccessible::Grouping, "Controls");
        row("StartButton", QAccessible::Button, "Start");
        row("StopButton", QAccessible::Button, "Stop");
        row("ButtonClear", QAccessible::Button, "Clear");
        row("Image1", QAccessible::Graphic, "Formula");
        row("RadioGroup1", QAccessible::Grouping, "f(x)");
        row("RadioButtonx", QAccessible::RadioButton, "1:  f(x) = sign(x)");
        row("RadioButtonxc", QAccessible::RadioButton, "2:  f(x) = sign(x-c)");
        row("RadioButtonbxc", QAccessible::RadioButton, "3:  f(x) = sign(b*x-c)");
        row("Label1", QAccessible::StaticText, "a");
        // A slider has no caption of its own and is expected to carry the same name as the label
        // beside it in this table; the role tells the two apart.
        row("TrackBarA", QAccessible::Slider, "a");
        row("TrackBarB", QAccessible::Slider, "b");
        row("TrackBarC", QAccessible::Slider, "c");
        row("Label4", QAccessible::StaticText, "Zoom");
        row("TrackBarFactor", QAccessible::Slider, "Zoom");
        row("Button2", QAccessible::Button, "x y Info");
        row("Button3", QAccessible::Button, "?");
        row("Button4", QAccessible::Button, "Background Color");
        row("Button6", QAccessible::Button, "Capture");
        row("Button1", QAccessible::Button, "Exit");
    }

    void names()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        TForm1 window;
        QAccessibleInterface* accessible = InterfaceOf(&window, qPrintable(object));
        QVERIFY(accessible);
        // The role travels through the data table as an int, hence the casts on both sides.
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }

    void formulaPictureIsDescribed()
    {
        TForm1 window;
        QCOMPARE(InterfaceOf(&window, "Image1")->text(QAccessible::Description),
                 QString::fromUtf8("x ← y − f(x)·√|b·x − c|, y ← a − x"));
    }

    // The panels are text, read as what they show, and follow the commands
    // pressed through the accessible interface.
    void panelsAreText()
    {
        // The first run is over when this returns, so the presses below meet an idle window.
        auto window = ShowWindowAndRunFor(50);
        QVERIFY(window);
        auto* statusBar = Find<StatusBar>(window.get(), "StatusBar1");
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(statusBar);
        Press(window.get(), "Button2");
        QTRY_VERIFY(statusBar->PanelText(2).startsWith(QStringLiteral("x: ")));
        Press(window.get(), "RadioButtonxc");
        // The formula has to be chosen before Start is pressed, as both clicks are delayed;
        // waiting here keeps them in order.
        QTRY_VERIFY(Find<QRadioButton>(window.get(), "RadioButtonxc")->isChecked());
        const std::int32_t stepsBefore = PlotState.StepCount;
        Press(window.get(), "StartButton");
        // Armed before the wait below, whose event loop delivers both the delayed click and this
        // timer. The stop flag then ends the run at a hand-over.
        QTimer::singleShot(300, [] { PlotState.StopFlag = true; });
        // Both halves are needed: before the delayed click no run is active either, and during the
        // run the step count has already changed.
        QTRY_VERIFY(PlotState.StepCount != stepsBefore && !PlotRunActive());
        QCOMPARE(statusBar->PanelText(3), QStringLiteral("xc"));
        for (int index = 0; index < statusBar->PanelCount(); ++index) {
            QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(statusBar->Panel(index));
            QCOMPARE(panel->role(), QAccessible::StaticText);
            // Compares the underlying objects, which shows that the panel hangs below the status
            // bar in the accessible tree.
            QCOMPARE(panel->parent()->object(), bar->object());
            QCOMPARE(panel->text(QAccessible::Name), statusBar->PanelText(index));
        }
    }

    // The value a slider stands for, not its raw position.
    void slidersExposeTheirValues_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::newRow("a at 0.3") << "TrackBarA" << 3 << 0.3 << 100.0 << 0.1;
        QTest::newRow("c at 0") << "TrackBarC" << 0 << 0.0 << 100.0 << 0.1;
        QTest::newRow("b at 100") << "TrackBarB" << 1000 << 100.0 << 100.0 << 0.1;
        // Zoom counts in hundredths, so position 237 is 2.37, while a, b and c count in tenths, so
        // position 3 is 0.3.
        QTest::newRow("zoom at 2.37") << "TrackBarFactor" << 237 << 2.37 << 10.0 << 0.01;
    }

    void slidersExposeTheirValues()
    {
        QFETCH(QString, slider);
        QFETCH(int, position);
        QFETCH(double, value);
        QFETCH(double, maximum);
        QFETCH(double, step);
        TForm1 window;
        Find<TrackBar>(&window, qPrintable(slider))->SetPosition(position);
        QAccessibleInterface* accessible = InterfaceOf(&window, qPrintable(slider));
        QAccessibleValueInterface* values = accessible->valueInterface();
        QVERIFY(values);
        QCOMPARE(values->currentValue().toDouble(), value);
        QCOMPARE(values->minimumValue().toDouble(), 0.0);
        QCOMPARE(values->maximumValue().toDouble(), maximum);
        QCOMPARE(values->minimumStepSize().toDouble(), step);
        // Fifteen significant digits keep binary rounding out of the text, so 0.3 reads as 0.3,
        // with the application's decimal separator in place of the point.
        QCOMPARE(accessible->text(QAccessible::Value),
                 QString::number(value, 'g', 15).replace(QLatin1Char('.'), Application::DecimalSeparator()));
    }

    // Setting a value moves the slider to the nearest position, with its change
    // event, as the user would; what is outside the range or no number stops at
    // an end or changes nothing.
    void settingASliderValue_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<int>("position");
        QTest::newRow("4.5") << 4.5 << 45;
        // 4.56 is 45.6 tenths, which rounds to position 46.
        QTest::newRow("between positions") << 4.56 << 46;
        QTest::newRow("above the range") << 1e9 << 1000;
        QTest::newRow("below the range") << -3.0 << 0;
        // Position 24, b = 2.4, is where the slider stands in a new window, so the row expects it
        // not to move.
        QTest::newRow("no number") << std::nan("") << 24;
    }

    void settingASliderValue()
    {
        QFETCH(double, requested);
        QFETCH(int, position);
        TForm1 window;
        InterfaceOf(&window, "TrackBarB")->valueInterface()->setCurrentValue(requested);
        QCOMPARE(Find<TrackBar>(&window, "TrackBarB")->Position(), position);
        // The position alone would not show that the change event ran; the new b in PlotState and
        // in the status panel does. Position 46 gives 4.6.
        QCOMPARE(PlotState.b, static_cast<double>(Extended(position) / 10));
        QVERIFY(Find<StatusBar>(&window, "StatusBar1")->PanelText(0).contains(
            QStringLiteral("b: ") + QString::number(PlotState.b, 'g', 15).replace(QLatin1Char('.'), Application::DecimalSeparator())));
    }

    // Every accelerator reaches its control from anywhere in the window.
    void accelerators_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("target");
        QTest::newRow("Start") << int(Qt::Key_S) << "StartButton";
        QTest::newRow("Stop") << int(Qt::Key_P) << "StopButton";
        QTest::newRow("Clear") << int(Qt::Key_R) << "ButtonClear";
        QTest::newRow("x y Info") << int(Qt::Key_I) << "Button2";
        QTest::newRow("?") << int(Qt::Key_Question) << "Button3";
        QTest::newRow("Background Color") << int(Qt::Key_G) << "Button4";
        QTest::newRow("Capture") << int(Qt::Key_T) << "Button6";
        QTest::newRow("Exit") << int(Qt::Key_X) << "Button1";
        QTest::newRow("sign(x-c)") << int(Qt::Key_2) << "RadioButtonxc";
        QTest::newRow("sign(b*x-c)") << int(Qt::Key_3) << "RadioButtonbxc";
        QTest::newRow("a") << int(Qt::Key_A) << "TrackBarA";
        QTest::newRow("b") << int(Qt::Key_B) << "TrackBarB";
        QTest::newRow("c") << int(Qt::Key_C) << "TrackBarC";
        QTest::newRow("Zoom") << int(Qt::Key_Z) << "TrackBarFactor";
    }

    void accelerators()
    {
        QFETCH(int, key);
        QFETCH(QString, target);
        // With 0 the run stops at its first hand-over, which leaves an active, idle window to
        // receive the key.
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* control = Find<QWidget>(window.get(), qPrintable(target));
        // Null for the sliders, which are reached by focus and not by a click.
        auto* button = qobject_cast<QAbstractButton*>(control);
        // Only the accelerator is under test here, not the command behind it.
        if (button)
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        // Made after the disconnect, which removes every receiver of clicked and would take the
        // spy with it. For a slider, destroyed() merely gives the spy a signal that exists; its
        // count is not read.
        QSignalSpy clicks(button ? button : control, button ? SIGNAL(clicked(bool)) : SIGNAL(destroyed()));
        // Gives the key a known starting point, so that a slider which ends up with the focus got
        // it from the accelerator.
        Find<QWidget>(window.get(), "Button6")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        // A radio button is a QAbstractButton too, so it has to be tested for first; its lasting
        // effect is the checked state. A slider's focus moves while the key is handled and needs
        // no wait.
        if (qobject_cast<QRadioButton*>(control))
            QTRY_VERIFY(static_cast<QRadioButton*>(control)->isChecked());
        else if (button)
            QTRY_COMPARE(clicks.count(), 1);
        else
            QCOMPARE(QApplication::focusWidget(), control);
    }
};

// Creates the QApplication that widgets need before initTestCase() runs.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
