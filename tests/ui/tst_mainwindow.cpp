/*
 * Checks the main window as a whole: the place, text and colour of its controls, the focus order,
 * and the plotting runs that showing it sets off. Cases that only inspect the finished window
 * construct a TForm1 and never show it; the others show it, mostly through ShowWindowAndRunFor. A
 * run handles events while it plots, so a case acts on it from timers set before the window is
 * shown, and ends it through PlotState.StopFlag. PlotState is global and shared by the window, the
 * run and the cases, so it is reset before each case and each data row.
 */
#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QPoint>
#include <QRadioButton>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QSizeGrip>
#include <QSlider>
#include <QString>
#include <QWidget>

#include "Application.h"
#include "ExpectedSystemColour.h"
#include "OrbitModel.h"
#include "PaintBox.h"
#include "PictureBox.h"
#include "PlottingRun.h"
#include "Saltino1.h"
#include "StatusBar.h"
#include "SystemColours.h"
#include "WindowFixture.h"

namespace {

// qRgb sets the alpha byte to 0xFF, so these compare equal to what pixel() returns for an opaque
// image.
const QRgb White = qRgb(255, 255, 255);
const QRgb Silver = qRgb(0xC0, 0xC0, 0xC0);

}

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitWindowTests();
    }

    void init()
    {
        FailOnConnectionWarnings();
        // The record outlives each window, so the steps, the position and the stop request of one
        // case would otherwise carry over into the next.
        PlotState = PlotStateRecord();
    }

    void layout_data()
    {
        // Each rectangle is relative to the parent named in its row. The aligned parts fill the
        // 700 by 544 form exactly: 512 + 188 = 700 across and 526 + 18 = 544 down. The radio
        // buttons lie within the frame of RadioGroup1 but are children of GroupBox1, so their
        // positions count from the panel's corner.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("PaintBox1") << "PaintBox1" << "Form1" << QRect(0, 0, 512, 526);
        QTest::newRow("StatusBar1") << "StatusBar1" << "Form1" << QRect(0, 526, 700, 18);
        QTest::newRow("GroupBox1") << "GroupBox1" << "Form1" << QRect(512, 0, 188, 526);
        QTest::newRow("StartButton") << "StartButton" << "GroupBox1" << QRect(22, 14, 44, 26);
        QTest::newRow("StopButton") << "StopButton" << "GroupBox1" << QRect(70, 14, 36, 26);
        QTest::newRow("ButtonClear") << "ButtonClear" << "GroupBox1" << QRect(113, 14, 40, 26);
        QTest::newRow("Image1") << "Image1" << "GroupBox1" << QRect(26, 51, 130, 32);
        QTest::newRow("RadioGroup1") << "RadioGroup1" << "GroupBox1" << QRect(24, 88, 137, 89);
        QTest::newRow("RadioButtonx") << "RadioButtonx" << "GroupBox1" << QRect(32, 104, 113, 17);
        QTest::newRow("RadioButtonxc") << "RadioButtonxc" << "GroupBox1" << QRect(32, 128, 113, 17);
        QTest::newRow("RadioButtonbxc") << "RadioButtonbxc" << "GroupBox1" << QRect(32, 152, 113, 17);
        QTest::newRow("Label1") << "Label1" << "GroupBox1" << QRect(11, 201, 6, 13);
        QTest::newRow("TrackBarA") << "TrackBarA" << "GroupBox1" << QRect(38, 193, 142, 34);
        QTest::newRow("Label2") << "Label2" << "GroupBox1" << QRect(11, 233, 6, 13);
        QTest::newRow("TrackBarB") << "TrackBarB" << "GroupBox1" << QRect(38, 225, 142, 34);
        QTest::newRow("Label3") << "Label3" << "GroupBox1" << QRect(11, 265, 6, 13);
        QTest::newRow("TrackBarC") << "TrackBarC" << "GroupBox1" << QRect(38, 259, 142, 32);
        QTest::newRow("Label4") << "Label4" << "GroupBox1" << QRect(11, 297, 27, 13);
        QTest::newRow("TrackBarFactor") << "TrackBarFactor" << "GroupBox1" << QRect(38, 291, 142, 32);
        QTest::newRow("Button2") << "Button2" << "GroupBox1" << QRect(16, 336, 75, 25);
        QTest::newRow("Button3") << "Button3" << "GroupBox1" << QRect(96, 336, 75, 25);
        QTest::newRow("Button4") << "Button4" << "GroupBox1" << QRect(40, 376, 97, 25);
        QTest::newRow("Button6") << "Button6" << "GroupBox1" << QRect(51, 440, 75, 25);
        QTest::newRow("GroupBox2") << "GroupBox2" << "GroupBox1" << QRect(2, 459, 184, 65);
        QTest::newRow("Button1") << "Button1" << "GroupBox2" << QRect(56, 23, 75, 26);
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        TForm1 window;
        QCOMPARE(window.objectName(), QStringLiteral("Form1"));
        QCOMPARE(window.size(), QSize(700, 544));
        // The window is not shown here, so no window manager has had a chance to move it from the
        // position it was built with.
        QCOMPARE(window.pos(), QPoint(192, 16));
        auto* widget = window.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
    }

    void alignmentFollowsResize_data()
    {
        // The last two rows make the form smaller than its fixed parts, where a plain subtraction
        // would give negative sizes.
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(900, 600);
        QTest::newRow("smaller") << QSize(400, 300);
        QTest::newRow("narrower than the panel") << QSize(100, 300);
        QTest::newRow("no height") << QSize(700, 10);
    }

    void alignmentFollowsResize()
    {
        QFETCH(QSize, size);
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        // A visible widget handles its resize event inside resize(), so the geometry can be read
        // straight away.
        window->resize(size);
        // Sizes stop at zero but positions do not. At a height of 10 the status bar starts at 10 -
        // 18 = -8, the height above it is 0, and GroupBox2 starts at 0 - 2 - 65 = -67.
        const int clientHeight = std::max(0, size.height() - 18);
        QCOMPARE(Find<QWidget>(window.get(), "StatusBar1")->geometry(), QRect(0, size.height() - 18, size.width(), 18));
        // The panel keeps its width and its right edge. In a form 100 wide it starts at 100 - 188
        // = -88, and the drawing area beside it has a width of 0.
        QCOMPARE(Find<QWidget>(window.get(), "GroupBox1")->geometry(), QRect(size.width() - 188, 0, 188, clientHeight));
        QCOMPARE(Find<QWidget>(window.get(), "PaintBox1")->geometry(),
                 QRect(0, 0, std::max(0, size.width() - 188), clientHeight));
        QCOMPARE(Find<QWidget>(window.get(), "GroupBox2")->geometry(), QRect(2, clientHeight - 2 - 65, 184, 65));
    }

    void colours()
    {
        TForm1 window;
        QCOMPARE(window.Color(), 0xFFFFFF);
        QCOMPARE(window.palette().color(QPalette::Window).rgb(), White);
        auto* panel = Find<QWidget>(&window, "GroupBox1");
        QCOMPARE(panel->palette().color(QPalette::Window).rgb(), Silver);
        QVERIFY(panel->autoFillBackground());
        // A control on the panel must carry the panel's silver and not the white of the form.
        QCOMPARE(Find<QWidget>(&window, "StartButton")->palette().color(QPalette::Window).rgb(), Silver);
        QCOMPARE(Find<QWidget>(&window, "StatusBar1")->palette().color(QPalette::Window),
                 ExpectedSystemColour(ButtonFace, QApplication::palette().color(QPalette::Button)));
        QCOMPARE(Find<PaintBox>(&window, "PaintBox1")->Canvas().pixel(0, 0), White);
        // The grab renders the window without showing it. The sampled points avoid the controls:
        // panel point (100, 420) lies between Button4, which ends at 401, and Button6, which
        // starts at 440; (10, 250) lies left of the sliders and between two labels; and row 535 is
        // inside the status bar, which starts at 526.
        const QImage shown = window.grab().toImage();
        QCOMPARE(shown.pixel(512 + 100, 420), Silver);
        QCOMPARE(shown.pixel(512 + 10, 250), Silver);
        QCOMPARE(shown.pixel(200, 535), ExpectedSystemColour(ButtonFace, QApplication::palette().color(QPalette::Button)).rgb());
    }

    void captions_data()
    {
        // The ampersands are part of the compared text, so a case also fails when an access key
        // moves to another letter.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Form1") << "Form1" << "Saltino";
        QTest::newRow("GroupBox1") << "GroupBox1" << "Controls";
        QTest::newRow("StartButton") << "StartButton" << "&Start";
        QTest::newRow("StopButton") << "StopButton" << "Sto&p";
        QTest::newRow("ButtonClear") << "ButtonClear" << "Clea&r";
        QTest::newRow("RadioGroup1") << "RadioGroup1" << "f(x)";
        QTest::newRow("RadioButtonx") << "RadioButtonx" << "&1:  f(x) = sign(x)";
        QTest::newRow("RadioButtonxc") << "RadioButtonxc" << "&2:  f(x) = sign(x-c)";
        QTest::newRow("RadioButtonbxc") << "RadioButtonbxc" << "&3:  f(x) = sign(b*x-c)";
        QTest::newRow("Label1") << "Label1" << "&a";
        QTest::newRow("Label2") << "Label2" << "&b";
        QTest::newRow("Label3") << "Label3" << "&c";
        QTest::newRow("Label4") << "Label4" << "&Zoom";
        QTest::newRow("Button2") << "Button2" << "x y &Info";
        QTest::newRow("Button3") << "Button3" << "&?";
        QTest::newRow("Button4") << "Button4" << "Back&ground Color";
        QTest::newRow("Button6") << "Button6" << "Cap&ture";
        QTest::newRow("GroupBox2") << "GroupBox2" << "";
        QTest::newRow("Button1") << "Button1" << "E&xit";
    }

    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        TForm1 window;
        // findChild looks at descendants only, so the form itself has to be picked by name.
        QWidget* widget = name == QLatin1String("Form1") ? &window : window.findChild<QWidget*>(name);
        QVERIFY(widget);
        // Each kind of widget keeps its caption in a different property. Push buttons and radio
        // buttons share the first branch through their base class, and the form falls through to
        // its window title.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), caption);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), caption);
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(box->title(), caption);
        else
            QCOMPARE(widget->windowTitle(), caption);
    }

    void labelsLeadToTheirSliders_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("slider");
        QTest::newRow("a") << "Label1" << "TrackBarA";
        QTest::newRow("b") << "Label2" << "TrackBarB";
        QTest::newRow("c") << "Label3" << "TrackBarC";
        QTest::newRow("Zoom") << "Label4" << "TrackBarFactor";
    }

    void labelsLeadToTheirSliders()
    {
        QFETCH(QString, label);
        QFETCH(QString, slider);
        TForm1 window;
        // An access key in a label acts on the label's buddy, so without this link the underlined
        // letter would not lead to the slider.
        QCOMPARE(window.findChild<QLabel*>(label)->buddy(), window.findChild<QSlider*>(slider));
    }

    void radioButtonsAtStart()
    {
        TForm1 window;
        QVERIFY(Find<QRadioButton>(&window, "RadioButtonx")->isChecked());
        QVERIFY(!Find<QRadioButton>(&window, "RadioButtonxc")->isChecked());
        QVERIFY(!Find<QRadioButton>(&window, "RadioButtonbxc")->isChecked());
        // The checked button and the function in PlotState must agree from the start, since the
        // first run begins without a click on either.
        QVERIFY(PlotState.FormulaFn == &SignPlain);
    }

    void statusLine()
    {
        TForm1 window;
        auto* statusBar = Find<StatusBar>(&window, "StatusBar1");
        QCOMPARE(statusBar->PanelCount(), 4);
        // The create handler has written the parameters and the zoom.
        QCOMPARE(statusBar->PanelText(2), QString());
        QCOMPARE(statusBar->PanelText(3), QString());
        // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge.
        // Panel 0 ends at 148 and panel 1 starts at 150: the panels are 150 apart with a gap of 2.
        QCOMPARE(statusBar->Panel(0)->geometry().right() + 1, 148);
        QCOMPARE(statusBar->Panel(1)->geometry().left(), 150);
        QCOMPARE(statusBar->Panel(1)->geometry().right() + 1, 298);
        QCOMPARE(statusBar->Panel(2)->geometry().left(), 300);
        QCOMPARE(statusBar->Panel(3)->geometry().left(), 450);
        auto* grip = statusBar->findChild<QSizeGrip*>();
        QVERIFY(grip);
        QCOMPARE(grip->geometry().right(), statusBar->width() - 1);
        // The last panel has no fixed width. It reaches to the same gap of 2 before the size grip,
        // which itself ends at the bar's last column.
        QCOMPARE(statusBar->Panel(3)->geometry().right() + 1 + 2, grip->geometry().left());
    }

    // The focus order of the keyboard, from the button that has the focus at the start.
    void focusOrder()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(window.get(), "StartButton"));
        // Only the checked button of a radio group is a stop for the Tab key, so RadioButtonx
        // stands for all three. StartButton comes last because the thirteenth key press closes the
        // circle.
        const QStringList expected = {"StopButton", "ButtonClear", "TrackBarA", "TrackBarB", "TrackBarC",
                                      "TrackBarFactor", "Button2", "Button3", "Button1", "RadioButtonx",
                                      "Button4", "Button6", "StartButton"};
        QStringList visited;
        for (int i = 0; i < expected.size(); ++i) {
            // The key goes to whichever widget has the focus at that moment, since each press
            // moves it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);
    }

    // The first run starts when the window is first activated, 2 pixels right of
    // the centre, and draws.
    void firstRunStartsOnActivation()
    {
        auto window = ShowWindowAndRunFor(100);
        QVERIFY(window);
        // Half of 512 is 256, and the first run adds 2; the height has no such offset, 526 / 2 =
        // 263.
        QCOMPARE(PlotState.CentreX, 258);
        QCOMPARE(PlotState.CentreY, 263);
        QVERIFY(PlotState.StepCount > 10);
        // A stopped run ends on a whole group of ten steps. A run that ends in an error need not,
        // as runErrorIsReported shows.
        QCOMPARE(PlotState.StepCount % 10, 0);
        const QImage canvas = Find<PaintBox>(window.get(), "PaintBox1")->Canvas();
        // How many points are drawn depends on the speed of the machine, so only a low bound is
        // checked.
        QVERIFY(CountOtherThan(canvas, White) > 100);
    }

    // Coming back from another window starts no second run.
    void activationStartsOneRunOnly()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        // With the first run over the count stands still, so any further run would show up as a
        // change in it.
        const std::int32_t steps = PlotState.StepCount;
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Leaves time for a run that starts through the event loop instead of directly in the
        // activation.
        QTest::qWait(20);
        QCOMPARE(PlotState.StepCount, steps);
    }

    // The screen shows what the canvas holds, up to the run's last point.
    void drawingAreaShowsTheCanvas()
    {
        auto window = ShowWindowAndRunFor(50);
        QVERIFY(window);
        auto* paintBox = Find<PaintBox>(window.get(), "PaintBox1");
        // Images of different pixel formats are never equal, so the grab is first converted to the
        // canvas's format.
        const QImage shown = paintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, paintBox->Canvas());
    }

    void resizeRecentresAndWipes()
    {
        auto window = ShowWindowAndRunFor(50);
        QVERIFY(window);
        const double x = PlotState.x;
        const double y = PlotState.y;
        const std::int32_t steps = PlotState.StepCount;
        auto* paintBox = Find<PaintBox>(window.get(), "PaintBox1");
        // Without something drawn beforehand, the check for an empty canvas below would prove
        // nothing.
        QVERIFY(CountOtherThan(paintBox->Canvas(), White) > 0);
        // The drawing area becomes 601 - 188 = 413 by 401 - 18 = 383. Halved and rounded down,
        // that puts the centre at 206, 191, without the 2 extra pixels of the first run.
        window->resize(601, 401);
        QCOMPARE(paintBox->size(), QSize(413, 383));
        QCOMPARE(PlotState.CentreX, 206);
        QCOMPARE(PlotState.CentreY, 191);
        QCOMPARE(paintBox->Canvas().size(), QSize(413, 383));
        QCOMPARE(CountOtherThan(paintBox->Canvas(), White), 0);
        // The resize changes only where the orbit is drawn. The point and the step count stay, so
        // a later run can go on from there.
        QCOMPARE(PlotState.x, x);
        QCOMPARE(PlotState.y, y);
        QCOMPARE(PlotState.StepCount, steps);
        QVERIFY(!PlotRunActive());
    }

    // A resize inside a run: the run goes on drawing into the new area.
    void resizeDuringARun()
    {
        auto window = std::make_unique<TForm1>();
        std::int32_t stepsAtResize = 0;
        QTimer::singleShot(30, [&] {
            window->resize(300, 200);
            // Read after the resize, so a higher count at the end proves that the run took steps
            // in the new area.
            stepsAtResize = PlotState.StepCount;
            // Set only now, so the run gets about 30 ms in the new size before it is asked to
            // stop.
            QTimer::singleShot(30, [] { PlotState.StopFlag = true; });
        });
        window->Show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(QTest::qWaitFor([] { return !PlotRunActive(); }));
        QVERIFY(PlotState.StepCount > stepsAtResize);
        // The new area is 300 - 188 = 112 by 200 - 18 = 182, with its centre at 56, 91.
        QCOMPARE(PlotState.CentreX, 56);
        QCOMPARE(PlotState.CentreY, 91);
        // A resize wipes the canvas, so what is found here was drawn after it.
        QVERIFY(CountOtherThan(Find<PaintBox>(window.get(), "PaintBox1")->Canvas(), White) > 0);
    }

    void formulaPicture()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* image = Find<PictureBox>(window.get(), "Image1");
        const JpegPicture::Header& header = image->Picture().PictureHeader();
        QCOMPARE(QSize(header.width, header.height), QSize(124, 28));
        QCOMPARE(header.components, 3);
        QVERIFY(!header.progressive);
        QVERIFY(header.jfif);
        // In JFIF, density unit 1 means dots per inch, so the picture declares 300 by 300 dpi.
        QCOMPARE(header.densityUnit, 1);
        QCOMPARE(header.xDensity, 300);
        QCOMPARE(header.yDensity, 300);
        QCOMPARE(header.lumaHorizontalSampling, 2);
        QCOMPARE(header.lumaVerticalSampling, 2);

        // The first decoding may wait for the first paint. The grab and the repaint that follow
        // both paint again, and the count must still be 1: the decoded image is kept and used
        // again.
        QVERIFY(QTest::qWaitFor([image] { return image->DecodeCount() > 0; }));
        const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image->repaint();
        QCOMPARE(image->DecodeCount(), 1);

        const QImage picture = image->Picture().Decode(32).convertToFormat(QImage::Format_RGB32);
        // The 124 by 28 picture sits unscaled in the top left corner of the 130 by 32 frame. That
        // leaves a strip of 6 pixels on the right and one of 4 at the bottom, both silver.
        QCOMPARE(shown.size(), QSize(130, 32));
        QCOMPARE(shown.copy(0, 0, 124, 28), picture);
        QCOMPARE(CountOtherThan(shown.copy(124, 0, 6, 32), Silver), 0);
        QCOMPARE(CountOtherThan(shown.copy(0, 28, 130, 4), Silver), 0);
        // Black formula on white.
        QVERIFY(CountOtherThan(picture, White) > 100);
        QCOMPARE(picture.pixel(0, 0), White);
    }

    void iconIsSixteenColours()
    {
        const QImage icon(QStringLiteral(":/saltino.png"));
        QCOMPARE(icon.size(), QSize(32, 32));
        // Every entry is opaque, and pixel() returns the alpha as well, so a transparent or
        // translucent pixel would fail the lookup too.
        const QList<QRgb> vga = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                 0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
        QSet<QRgb> used;
        for (int row = 0; row < 32; ++row)
            for (int column = 0; column < 32; ++column)
                used.insert(icon.pixel(column, row));
        for (QRgb colour : used)
            QVERIFY2(vga.contains(colour), qPrintable(QString::number(colour, 16)));
        // A blank icon would also use nothing but colours from the list; asking for at least 8 of
        // them rules that out.
        QVERIFY(used.size() >= 8);
        TForm1 window;
        QVERIFY(!window.windowIcon().isNull());
    }

    // A far-out point is an error: the report shows it, the run becomes idle
    // without the stop request and keeps the step.
    void runErrorIsReported()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        // With the three parameters at 0 a single step carries y over into x, so the run meets the
        // far-out point at once.
        PlotState.FormulaFn = SignX;
        PlotState.a = PlotState.b = PlotState.c = 0;
        PlotState.x = 0;
        PlotState.y = 1e18;
        PlotState.Zoom = 10;
        // The run before this one left the stop request set. It must be cleared, both to let the
        // new run start stepping and to give the check of the flag at the end a meaning.
        PlotState.StopFlag = false;
        const std::int32_t steps = PlotState.StepCount;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The message box blocks the call below, so the timer has to be set first; it fires in the
        // box's own event loop. The texts are copied there because the box is gone once its button
        // is clicked.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QCOMPARE(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
        // Coming back to the window starts no second run, so the slot is called directly. The call
        // returns after the box is closed and the run is over, when the copied texts are ready to
        // compare.
        QMetaObject::invokeMethod(window.get(), "FormActivate");
        QCOMPARE(title, QStringLiteral("Saltino"));
        QCOMPARE(text, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(icon, QMessageBox::Critical);
        QVERIFY(!PlotRunActive());
        QVERIFY(!PlotState.StopFlag);
        // The failing step is counted and its point is kept; nothing is rolled back to the state
        // before it.
        QCOMPARE(PlotState.StepCount, steps + 1);
        QCOMPARE(PlotState.x, 1e18);
    }

    // Closing the window while a run is active ends the run and the application.
    void closeEndsTheRun()
    {
        auto window = std::make_unique<TForm1>();
        QTimer::singleShot(30, [&] { window->close(); });
        // A fallback for when closing does not end the run. The wait below cannot time out while a
        // run is active inside it, so without this the case would hang instead of failing on
        // Terminated().
        QTimer::singleShot(5000, [] { PlotState.StopFlag = true; });
        window->Show();
        QVERIFY(QTest::qWaitFor([] { return Application::Terminated() && !PlotRunActive(); }));
        QVERIFY(PlotState.StopFlag);
        QVERIFY(!window->isVisible());
        QVERIFY(Application::Terminated());
        // A request made before the event loop runs is not lost.
        QCOMPARE(Application::Run(), 0);
    }
};

// The slots run in the order of their declaration. closeEndsTheRun stands last because it ends the
// application, and a request to quit would reach into any case after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
