/*
 * Presses the main window's buttons and checks what they leave in the plotting state, on the
 * canvas, in the dialogs and on the clipboard. A click that starts a run or opens a modal dialog
 * returns once that run or dialog has ended, so whatever must happen meanwhile is queued on a
 * timer before the click and is dispatched inside it. A failed check in such a callback leaves
 * just the callback, so results are carried out in local variables and verified after the click.
 * PlotState is global and shared with the program: init() resets it and builds a fresh window for
 * each test or data row, and cleanup() destroys that window.
 */
#include <QTest>

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRgb>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWidget>

#include <optional>

#include "Application.h"
#include "Clipboard.h"
#include "ClipboardImage.h"
#include "ColorDialog.h"
#include "ColourPicker.h"
#include "ColourSwatch.h"
#include "ExpectedSystemColour.h"
#include "MessageWindow.h"
#include "OrbitModel.h"
#include "PaintBox.h"
#include "PlottingRun.h"
#include "Saltino1.h"
#include "StatusBar.h"
#include "SystemColours.h"
#include "TrackBar.h"
#include "WindowFixture.h"

namespace {

// White is the window's colour until the colour picker sets another, so the tests count drawn
// points as the pixels that differ from it.
const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);

void Click(const QWidget* window, const char* button)
{
    QTest::mouseClick(Find<QPushButton>(window, button), Qt::LeftButton);
}

PaintBox* DrawingArea(const QWidget* window)
{
    return Find<PaintBox>(window, "PaintBox1");
}

// The orbit from the start-up state after the given number of steps.
QPointF Replay(int steps)
{
    // StepOrbit() works on the global PlotState, so the live state is set aside here and put back
    // before returning. A caller can therefore compare the result with PlotState and go on using
    // it.
    const PlotStateRecord saved = PlotState;
    InitPlotState(0, 0);
    for (int i = 0; i < steps; ++i)
        StepOrbit();
    const QPointF point(PlotState.x, PlotState.y);
    PlotState = saved;
    return point;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // Qt drops the filter by itself when either object is destroyed, so a counter on a test's
    // stack needs no removal.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a paint and 0 for other events. Returning false then lets the
        // event through; true would keep the widget from painting.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Runs `action` with the dialog that a click opens, then closes it if the
// action did not.
template <class Dialog, class Action>
void WithDialog(Action&& action)
{
    // Has to be queued before the click that opens the dialog: the timer then fires in the
    // dialog's own loop, when the dialog is already the active modal widget. The action itself is
    // copied, but what it captured by reference must live until that click returns.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        action(dialog);
        // A check that fails inside the action returns early and leaves the dialog open. Rejecting
        // it here lets the click return, so that the test ends instead of waiting for a user.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Goes by colour alone over all swatches of the picker, so a custom colour is found as well as a
// basic one. The result is null if no swatch has the colour.
ColourSwatch* BasicSwatch(ColourPicker* picker, ColourValue colour)
{
    for (auto* swatch : picker->findChildren<ColourSwatch*>())
        if (swatch->Colour() == colour)
            return swatch;
    return nullptr;
}

// Calls accept() directly, without looking for the button, so it serves for a dialog of any class.
void PressOk(QDialog* dialog)
{
    dialog->accept();
}

}

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitWindowTests();
    }

    void init()
    {
        FailOnConnectionWarnings();
        // The state goes back to its defaults before the window exists, because showing the window
        // already runs the plot for a moment and leaves a first few points and steps behind.
        PlotState = PlotStateRecord();
        // Some tests make the clipboard unavailable and do not undo it; without this line the
        // tests after them would get the error report instead of a copy.
        Clipboard::SetAvailable(true);
        window = ShowWindowAndRunFor(0);
        QVERIFY(window);
    }

    void cleanup() { window.reset(); }

    // Start with no run active begins a run that goes on with the same orbit,
    // counter and colours, 2 pixels further right.
    void startWhenIdle()
    {
        const std::int32_t centre = PlotState.CentreX;
        const std::int32_t steps = PlotState.StepCount;
        // A flag left over from an earlier stop must not end the new run at once, so it is set on
        // purpose before Start.
        PlotState.StopFlag = true;
        QTimer::singleShot(20, [] { PlotState.StopFlag = true; });
        Click(window.get(), "StartButton");
        QVERIFY(!PlotRunActive());
        QCOMPARE(PlotState.CentreX, centre + 2);
        QVERIFY(PlotState.StepCount > steps);
        // StepCount includes the steps made when the window was shown, so replaying that many from
        // the start-up state gives the same point only if Start neither restarted the orbit nor
        // reset the counter.
        QCOMPARE(QPointF(PlotState.x, PlotState.y), Replay(PlotState.StepCount));
    }

    // Start inside a run moves the figure each time and starts no second run.
    void startWhileActive()
    {
        const std::int32_t centre = PlotState.CentreX;
        std::int32_t stepsAtClicks = 0;
        bool activeAfterClicks = false;
        // The timer that ends the run is armed after the three clicks. Each click must therefore
        // return while the run is still active; a nested run would hold its click back with
        // nothing queued to stop it.
        QTimer::singleShot(20, [&] {
            for (int i = 0; i < 3; ++i)
                Click(window.get(), "StartButton");
            stepsAtClicks = PlotState.StepCount;
            activeAfterClicks = PlotRunActive();
            QTimer::singleShot(20, [] { PlotState.StopFlag = true; });
        });
        Click(window.get(), "StartButton");
        QVERIFY(activeAfterClicks);
        // Two pixels for the click that began the run and two for each of the three inside it:
        // from a centre of 100 the figure ends at 108.
        QCOMPARE(PlotState.CentreX, centre + 2 + 6);
        QVERIFY(PlotState.StepCount > stepsAtClicks);
    }

    // Stop ends the run at the end of the very hand-over that dispatched it.
    void stopEndsTheRunAtThatHandOver()
    {
        std::int32_t stepsAtStop = 0;
        // The count is read in the same callback as the click, before the run gets control back,
        // so a single further step would make the two counts differ.
        QTimer::singleShot(20, [&] {
            Click(window.get(), "StopButton");
            stepsAtStop = PlotState.StepCount;
        });
        Click(window.get(), "StartButton");
        QVERIFY(!PlotRunActive());
        QCOMPARE(PlotState.StepCount, stepsAtStop);
        // The run hands over to the event loop after every tenth step, so a run that stops at a
        // hand-over ends on a multiple of 10.
        QCOMPARE(PlotState.StepCount % 10, 0);
        // The screen shows every point drawn up to the stop.
        QTRY_COMPARE(DrawingArea(window.get())->grab().toImage().convertToFormat(QImage::Format_RGB32),
                     DrawingArea(window.get())->Canvas());
    }

    // Start pressed after Stop within one hand-over takes the stop back: the run looks at the flag
    // when the dispatching is over and finds it cleared.
    void stopThenStartInOneHandOver()
    {
        std::int32_t stepsAtClicks = 0;
        QTimer::singleShot(20, [&] {
            Click(window.get(), "StopButton");
            Click(window.get(), "StartButton");
            stepsAtClicks = PlotState.StepCount;
            QTimer::singleShot(20, [] { PlotState.StopFlag = true; });
        });
        Click(window.get(), "StartButton");
        // Had the stop held, the count would have stayed at stepsAtClicks. From 500, say, it must
        // pass 510, which takes the run beyond the next hand-over.
        QVERIFY(PlotState.StepCount > stepsAtClicks + 10);
    }

    void stopWhenIdleOnlySetsTheFlag()
    {
        // Cleared first, so that a set flag afterwards can come from the click alone.
        PlotState.StopFlag = false;
        const std::int32_t steps = PlotState.StepCount;
        Click(window.get(), "StopButton");
        QVERIFY(PlotState.StopFlag);
        QCOMPARE(PlotState.StepCount, steps);
    }

    // Clear fills the area with the window's colour and repaints it before the
    // handler returns; the run draws on.
    void clearDuringARun()
    {
        PaintCounter counter(DrawingArea(window.get()));
        int paintsDuringClear = 0;
        // Starts at -1 because 0 is the passing value: if the callback never ran, the check below
        // fails.
        int drawnAfterClear = -1;
        QTimer::singleShot(30, [&] {
            const int before = counter.paints;
            Click(window.get(), "ButtonClear");
            paintsDuringClear = counter.paints - before;
            // Read before the callback returns, while the run is still waiting and can't have
            // drawn new points over the cleared area.
            drawnAfterClear = CountOtherThan(DrawingArea(window.get())->Canvas(), White);
            QTimer::singleShot(30, [] { PlotState.StopFlag = true; });
        });
        Click(window.get(), "StartButton");
        QVERIFY(paintsDuringClear >= 1);
        QCOMPARE(drawnAfterClear, 0);
        QVERIFY(CountOtherThan(DrawingArea(window.get())->Canvas(), White) > 0);
    }

    // Clearing touches the picture and not the orbit: the point and the centre keep their values,
    // so a later Start can go on from them.
    void clearWhenIdleStaysEmpty()
    {
        // Makes sure that there is something to clear; on an empty canvas the checks below would
        // prove nothing.
        QVERIFY(CountOtherThan(DrawingArea(window.get())->Canvas(), White) > 0);
        const QPointF point(PlotState.x, PlotState.y);
        const std::int32_t centre = PlotState.CentreX;
        Click(window.get(), "ButtonClear");
        // Gives a repaint or a run that the click might have queued the time to show itself before
        // the area is checked for emptiness.
        QTest::qWait(30);
        QCOMPARE(CountOtherThan(DrawingArea(window.get())->Canvas(), White), 0);
        QCOMPARE(CountOtherThan(DrawingArea(window.get())->grab().toImage(), White), 0);
        QCOMPARE(QPointF(PlotState.x, PlotState.y), point);
        QCOMPARE(PlotState.CentreX, centre);
    }

    void pointReadOut_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("text");
        QTest::newRow("first step") << -0.18321595661992318 << -0.7 << "x:  -0.18y:  -0.70";
        // Numbers have two decimals and are right-aligned in six places after "x: ". So 0.00 gets
        // two more spaces, and the rounded zero loses its minus sign.
        QTest::newRow("rounds to zero") << -0.001 << 1.0 << "x:   0.00y:   1.00";
        // A number wider than six places is not cut: -123.46 takes seven and pushes the rest to
        // the right. A value as large as 1e18 is written with an exponent.
        QTest::newRow("wide") << -123.456 << 1e18 << "x: -123.46y:   1E18";
    }

    // A snapshot of the point, written only when the button is pressed.
    void pointReadOut()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, text);
        PlotState.x = x;
        PlotState.y = y;
        Click(window.get(), "Button2");
        auto* statusBar = Find<StatusBar>(window.get(), "StatusBar1");
        const QString separator = QString(Application::DecimalSeparator());
        // The rows are written with a point, and replace() changes the text in place to the
        // locale's separator. The second comparison below relies on that changed text.
        QCOMPARE(statusBar->PanelText(2), text.replace(QLatin1Char('.'), separator));
        PlotState.x = 5;
        QCOMPARE(statusBar->PanelText(2), text);
    }

    void aboutMessage_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    // Modal, titled, without an icon, one OK button for Enter and Esc, centred
    // on the screen; the run waits while it is open.
    void aboutMessage()
    {
        QFETCH(int, key);
        // Set as the action's last step, so it stays false if the dialog never came or a check
        // before it failed.
        bool checked = false;
        QTimer::singleShot(20, [&] {
            WithDialog<MessageWindow>([&](MessageWindow* message) {
                QCOMPARE(message->windowTitle(), QStringLiteral("Saltino"));
                QCOMPARE(message->text(), AboutText());
                QCOMPARE(message->icon(), QMessageBox::NoIcon);
                QCOMPARE(message->buttons().size(), 1);
                QAbstractButton* ok = message->buttons().front();
                QCOMPARE(ok->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
                QCOMPARE(message->defaultButton(), ok);
                QCOMPARE(message->escapeButton(), ok);
                QVERIFY(message->isModal());
                const QRect screen = message->screen()->geometry();
                const QRect frame = message->frameGeometry();
                // Measured with the frame and on the whole screen, task bars included. On a screen
                // of 1920 by 1080, a frame of 420 by 160 starts at 750, 460.
                QCOMPARE(frame.topLeft(), QPoint(screen.x() + (screen.width() - frame.width()) / 2,
                                                 screen.y() + (screen.height() - frame.height()) / 2));
                const std::int32_t steps = PlotState.StepCount;
                QTest::qWait(30);
                QCOMPARE(PlotState.StepCount, steps);
                QTest::keyClick(message, Qt::Key(key));
                QVERIFY(!message->isVisible());
                checked = true;
            });
            Click(window.get(), "Button3");
            // Reached after the message is closed; without it the run started below would go on
            // and its click would not return.
            PlotState.StopFlag = true;
        });
        Click(window.get(), "StartButton");
        QVERIFY(checked);
    }

    // The name and the address are macros joined to the neighbouring literals while compiling, so
    // both must be defined as string literals.
    void aboutText()
    {
        QCOMPARE(AboutText(), QStringLiteral("Saltino, algorithm by Scientific American, programmed by "
                                             SALTINO_AUTHOR_NAME ". If you have any comment please email me at "
                                             SALTINO_AUTHOR_EMAIL));
    }

    // Each dialog is the main window's: transient for it, which is what lets a
    // desktop keep the dialog above it, and modal for the whole application.
    void dialogsBelongToTheWindow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("clipboardAvailable");
        QTest::newRow("about message") << QStringLiteral("Button3") << true;
        QTest::newRow("colour picker") << QStringLiteral("Button4") << true;
        // With the clipboard unavailable, the capture button opens the error report instead of
        // copying.
        QTest::newRow("error report") << QStringLiteral("Button6") << false;
    }

    void dialogsBelongToTheWindow()
    {
        QFETCH(QString, button);
        QFETCH(bool, clipboardAvailable);
        Clipboard::SetAvailable(clipboardAvailable);
        bool checked = false;
        WithDialog<QDialog>([&](QDialog* dialog) {
            QVERIFY(dialog->windowHandle());
            QCOMPARE(dialog->windowHandle()->transientParent(), window->windowHandle());
            QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
            // The window, activated by the desktop while the dialog is open,
            // hands the keyboard to the dialog.
            QTRY_COMPARE(QApplication::activeWindow(), dialog);
            // Made after the dialog has become active, so that the focus change it waits for comes
            // from activating the window and not from the dialog's opening.
            QSignalSpy focusChanges(qApp, &QGuiApplication::focusWindowChanged);
            window->activateWindow();
            QVERIFY(focusChanges.wait());
            QTRY_COMPARE(QApplication::activeWindow(), dialog);
            checked = true;
        });
        // The temporary byte array lives until the end of the full expression, so the name stays
        // valid for as long as the click is held up by the dialog.
        Click(window.get(), button.toLatin1().constData());
        QVERIFY(checked);
    }

    // Cancelling before any colour was accepted turns the background black.
    void pickerCancelledFirst()
    {
        auto* colours = window->findChild<ColorDialog*>(QStringLiteral("ColorDialog1"));
        QVERIFY(colours);
        QCOMPARE(colours->Color(), 0);
        WithDialog<ColourPicker>([](ColourPicker* picker) {
            QCOMPARE(picker->Chosen(), 0);
            QVERIFY(BasicSwatch(picker, 0)->isChecked());
            // Basic form, centred on the monitor, a third of the spare height down.
            QVERIFY(!picker->findChild<QSpinBox*>(QStringLiteral("Red"))->isVisible());
            const QRect monitor = picker->screen()->geometry();
            const QRect frame = picker->frameGeometry();
            QCOMPARE(frame.topLeft(), QPoint(monitor.x() + (monitor.width() - frame.width()) / 2,
                                             monitor.y() + (monitor.height() - frame.height()) / 3));
            picker->reject();
        });
        Click(window.get(), "Button4");
        QCOMPARE(window->Color(), 0);
        QTRY_COMPARE(CountOtherThan(DrawingArea(window.get())->grab().toImage(), Black), 0);
        // The group box and the status bar have colours of their own and must not take over the
        // window's new black.
        QCOMPARE(Find<QWidget>(window.get(), "GroupBox1")->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(Find<QWidget>(window.get(), "StatusBar1")->palette().color(QPalette::Window),
                 ExpectedSystemColour(ButtonFace, QApplication::palette().color(QPalette::Button)));
    }

    // A new colour wipes the drawing at the next repaint, points drawn until
    // then included; the same colour again, or a cancel afterwards, keeps it.
    void pickerAccepted()
    {
        // Colour values hold red in the lowest byte, then green, then blue: this is green 0xC0
        // alone, and 0x0000FF below is pure red.
        const ColourValue green = 0x00C000;
        WithDialog<ColourPicker>([green](ColourPicker* picker) {
            ColourSwatch* swatch = BasicSwatch(picker, green);
            QVERIFY(swatch);
            QTest::mouseClick(swatch, Qt::LeftButton);
            QCOMPARE(picker->Chosen(), green);
            PressOk(picker);
        });
        Click(window.get(), "Button4");
        QCOMPARE(window->Color(), green);
        auto* area = DrawingArea(window.get());
        // Drawn after the colour was accepted but before the area is repainted, so this point has
        // to vanish with the older ones.
        WritePixel(area->Target(), 5, 5, 0x0000FF);
        QTRY_COMPARE(CountOtherThan(area->grab().toImage(), ColourToQColor(green).rgb()), 0);

        WritePixel(area->Target(), 5, 5, 0x0000FF);
        // Forces a paint at once: if the wipe were repeated at each repaint, the new point would
        // be lost here.
        area->repaint();
        // Green is accepted already, so the cancel in the second pass returns to green and not to
        // black as a first cancel does.
        for (bool accept : {true, false}) {
            WithDialog<ColourPicker>([green, accept](ColourPicker* picker) {
                QCOMPARE(picker->Chosen(), green);
                if (accept)
                    PressOk(picker);
                else
                    picker->reject();
            });
            Click(window.get(), "Button4");
            QCOMPARE(window->Color(), green);
            // Lets a pending repaint happen, since a wipe would show in the canvas only then.
            QTest::qWait(20);
            QCOMPARE(area->Canvas().pixel(5, 5), qRgb(255, 0, 0));
        }
    }

    // Custom colours are kept after OK until the program ends; a cancel drops
    // what was defined.
    void pickerCustomColours()
    {
        // Opens the definition part, types the three components and adds the colour, which also
        // makes it the chosen one. Each new picker starts in its basic form, so this is done from
        // the beginning each time.
        const auto define = [](ColourPicker* picker, int red, int green, int blue) {
            QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("DefineButton")), Qt::LeftButton);
            picker->findChild<QSpinBox*>(QStringLiteral("Red"))->setValue(red);
            picker->findChild<QSpinBox*>(QStringLiteral("Green"))->setValue(green);
            picker->findChild<QSpinBox*>(QStringLiteral("Blue"))->setValue(blue);
            QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("AddButton")), Qt::LeftButton);
        };
        WithDialog<ColourPicker>([&](ColourPicker* picker) {
            define(picker, 0x12, 0x34, 0x56);
            // Red is the lowest byte, so the components 0x12, 0x34 and 0x56 read in reverse order
            // in the value.
            QCOMPARE(picker->Chosen(), 0x563412);
            const QImage preview = picker->findChild<QLabel*>(QStringLiteral("Preview"))->grab().toImage();
            QCOMPARE(preview.pixel(preview.rect().center()), qRgb(0x12, 0x34, 0x56));
            PressOk(picker);
        });
        Click(window.get(), "Button4");
        QCOMPARE(window->Color(), 0x563412);
        auto* colours = window->findChild<ColorDialog*>(QStringLiteral("ColorDialog1"));
        QCOMPARE(colours->Custom()[0], std::optional<ColourValue>(0x563412));
        // The first definition takes the first place and the others stay empty. The second
        // picker's cancelled definition would land in this place, which is checked again at the
        // end.
        QVERIFY(!colours->Custom()[1]);

        WithDialog<ColourPicker>([&](ColourPicker* picker) {
            QVERIFY(BasicSwatch(picker, 0x563412)->isChecked());
            define(picker, 1, 2, 3);
            picker->reject();
        });
        Click(window.get(), "Button4");
        QCOMPARE(window->Color(), 0x563412);
        QVERIFY(!colours->Custom()[1]);
    }

    void pickerPausesTheRun()
    {
        // Stays false if the picker never opened, so the test can't pass without having compared
        // the counts.
        bool paused = false;
        QTimer::singleShot(20, [&] {
            WithDialog<ColourPicker>([&](ColourPicker* picker) {
                const std::int32_t steps = PlotState.StepCount;
                QTest::qWait(30);
                paused = PlotState.StepCount == steps;
                picker->reject();
            });
            Click(window.get(), "Button4");
            PlotState.StopFlag = true;
        });
        Click(window.get(), "StartButton");
        QVERIFY(paused);
    }

    // The capture is the drawing area as the screen shows it, pixel for pixel.
    void capture()
    {
        window->resize(640, 480);
        QTimer::singleShot(20, [] { PlotState.StopFlag = true; });
        Click(window.get(), "StartButton");
        Click(window.get(), "Button6");
        const std::optional<QImage> placed = ClipboardImage();
        QVERIFY2(placed, "the clipboard could not be opened to read it");
        auto* area = DrawingArea(window.get());
        // The controls take 188 pixels of the width and 18 of the height, which leaves a drawing
        // area of 452 by 462.
        QCOMPARE(placed->size(), QSize(640 - 188, 480 - 18));
        // Images of different formats compare unequal even with the same pixels, so both are
        // brought to one format first.
        QCOMPARE(placed->convertToFormat(QImage::Format_RGB32), area->grab().toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY(CountOtherThan(*placed, White) > 0);
    }

    // An unavailable clipboard is reported and left as it was.
    void captureWithoutClipboard()
    {
        // The text is put there through Qt directly, before the program's clipboard is made
        // unavailable, and serves as the content that must survive.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Clipboard::SetAvailable(false);
        QString reported;
        WithDialog<MessageWindow>([&](MessageWindow* message) {
            reported = message->text();
            QCOMPARE(message->icon(), QMessageBox::Critical);
            QCOMPARE(message->windowTitle(), QStringLiteral("Saltino"));
            message->accept();
        });
        Click(window.get(), "Button6");
        QCOMPARE(reported, QStringLiteral("Cannot open clipboard."));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        const std::optional<QImage> placed = ClipboardImage();
        QVERIFY2(placed, "the clipboard could not be opened to read it");
        // An empty optional means that the clipboard could not be read; a null image inside it
        // means that it was read and held no picture.
        QVERIFY(placed->isNull());
    }

    // With no drawing area to copy, the clipboard is emptied.
    void captureOfNothing_data()
    {
        QTest::addColumn<QSize>("size");
        // 150 is less than the 188 pixels that the controls take across, and 10 less than the 18
        // they take down, so each row leaves the area without one of its dimensions.
        QTest::newRow("no width") << QSize(150, 300);
        QTest::newRow("no height") << QSize(500, 10);
    }

    void captureOfNothing()
    {
        QFETCH(QSize, size);
        window->resize(size);
        QVERIFY(DrawingArea(window.get())->size().isEmpty());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Click(window.get(), "Button6");
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        const std::optional<QImage> placed = ClipboardImage();
        QVERIFY2(placed, "the clipboard could not be opened to read it");
        QVERIFY(placed->isNull());
    }

    // A far-out point at a high zoom is reported once; the program carries on,
    // and Start resumes the orbit once the point fits the pixel range again.
    void farOutPointIsSurvived()
    {
        PlotState.FormulaFn = SignX;
        PlotState.a = PlotState.b = PlotState.c = 0;
        PlotState.x = 0;
        PlotState.y = 1e18;
        PlotState.Zoom = 10;
        int reports = 0;
        QTimer reporter;
        // Looks for a report every 5 ms for the whole test, unlike WithDialog, which expects
        // exactly one dialog. Ticks without a report do nothing, and a second report would be
        // counted.
        connect(&reporter, &QTimer::timeout, this, [&] {
            if (auto* message = qobject_cast<MessageWindow*>(QApplication::activeModalWidget())) {
                ++reports;
                QCOMPARE(message->text(), QStringLiteral("Invalid floating point operation."));
                message->accept();
            }
        });
        reporter.start(5);
        Click(window.get(), "StartButton");
        // Ten ticks of the reporter, enough for a repeated report to be noticed.
        QTest::qWait(50);
        QCOMPARE(reports, 1);
        QVERIFY(!PlotRunActive());
        // The run was ended by the error and not by a stop, so the flag is still clear.
        QVERIFY(!PlotState.StopFlag);
        // The point began with x at 0, so the orbit did move before the run broke off, and it
        // keeps its far-out position.
        QCOMPARE(PlotState.x, 1e18);

        // Home takes the zoom from 10 to 0, at which 1e18 gives a pixel position within range; the
        // orbit itself is not changed.
        QTest::keyClick(Find<TrackBar>(window.get(), "TrackBarFactor"), Qt::Key_Home);
        QCOMPARE(PlotState.Zoom, 0.0);
        const std::int32_t steps = PlotState.StepCount;
        QTimer::singleShot(20, [] { PlotState.StopFlag = true; });
        Click(window.get(), "StartButton");
        QCOMPARE(reports, 1);
        QVERIFY(PlotState.StepCount > steps + 1000);
    }

    // The counter wraps at full speed within a minute: a run across it goes on
    // with the same orbit and hands over on both sides.
    void runAcrossTheCounterWrap()
    {
        // Leaves 200000 steps before the largest 32-bit value, so that the run passes some
        // hand-overs before the wrap.
        const std::int32_t start = 2147483647 - 200000;
        PlotState.StepCount = start;
        // Puts the orbit at the state from which Replay() starts, so that the two can be compared
        // at the end.
        InitPlotState(0, 0);
        PlotState.CentreX = 256;
        PlotState.CentreY = 263;
        std::vector<std::int32_t> dispatchCounts;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            dispatchCounts.push_back(PlotState.StepCount);
            // True once the counter has wrapped and climbed past 100000 again, so the run also
            // covers many hand-overs on the far side.
            if (PlotState.StepCount > 0 && PlotState.StepCount < start && PlotState.StepCount > 100000)
                PlotState.StopFlag = true;
        });
        probe.start(0);
        Click(window.get(), "StartButton");
        probe.stop();
        QVERIFY(PlotState.StepCount < start);
        for (std::int32_t count : dispatchCounts)
            QCOMPARE(count % 10, 0);
        QVERIFY(std::any_of(dispatchCounts.begin(), dispatchCounts.end(), [&](std::int32_t count) { return count > start; }));
        QVERIFY(CountOtherThan(DrawingArea(window.get())->Canvas(), White) > 0);
        const double x = PlotState.x;
        const double y = PlotState.y;
        // The steps up to the largest value plus the counter after the wrap, which holds if the
        // step after 2147483647 counts as 1. A final counter of 100010 means 200000 + 100010 =
        // 300010 steps.
        QCOMPARE(QPointF(x, y), Replay(2147483647 - start + PlotState.StepCount));
    }

private:
    std::unique_ptr<TForm1> window;
};

// Supplies main() with a QApplication. The moc output is included after it because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
