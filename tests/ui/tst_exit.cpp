#include <QTest>

#include <QPushButton>
#include <QWindow>

#include <functional>
#include <utility>

#include "Application.h"
#include "OrbitModel.h"
#include "PlottingRun.h"
#include "Saltino1.h"
#include "WindowFixture.h"

// Does something once, inside the next paint of a widget.
class DuringPaint : public QObject {
public:
    void Arm(QWidget* widget, std::function<void()> work)
    {
        action = std::move(work);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && action)
            std::exchange(action, nullptr)();
        return false;
    }

private:
    std::function<void()> action;
};

// Each case ends the application, so ctest runs each in a process of its own.
class TestExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Application::Initialize(QStringLiteral("Saltino")); }

    void init()
    {
        PlotState = PlotStateRecord();
        window = std::make_unique<TForm1>();
        // Should the program not end, the test must.
        QTimer::singleShot(10000, [] {
            PlotState.StopFlag = true;
            QCoreApplication::exit(1);
        });
    }

    void cleanup() { window.reset(); }

    // Exit inside the first run, which runs inside the main event loop.
    void exitInsideTheFirstRun()
    {
        QTimer::singleShot(30, [this] { QTest::mouseClick(Find<QPushButton>(window.get(), "Button1"), Qt::LeftButton); });
        window->Show();
        QCOMPARE(Application::Run(), 0);
        EndedAfterARun();
    }

    void exitFromTheEventLoop()
    {
        QTimer::singleShot(30, [] { PlotState.StopFlag = true; });
        // Exit once the run has ended, however long a busy machine takes to
        // end it, from the main event loop alone.
        QTimer exitOnceStopped;
        exitOnceStopped.callOnTimeout([&] {
            if (!PlotState.StopFlag || PlotRunActive())
                return;
            exitOnceStopped.stop();
            QTest::mouseClick(Find<QPushButton>(window.get(), "Button1"), Qt::LeftButton);
        });
        exitOnceStopped.start(10);
        window->Show();
        QCOMPARE(Application::Run(), 0);
        EndedAfterARun();
    }

    // A quit request that arrives before the main event loop runs is not lost.
    void exitBeforeTheEventLoop()
    {
        QTimer::singleShot(30, [this] { QTest::mouseClick(Find<QPushButton>(window.get(), "Button1"), Qt::LeftButton); });
        window->Show();
        QVERIFY(QTest::qWaitFor([] { return Application::Terminated() && !PlotRunActive(); }));
        QCOMPARE(Application::Run(), 0);
        EndedAfterARun();
    }

    void closeInsideTheFirstRun()
    {
        QTimer::singleShot(30, [this] { window->close(); });
        window->Show();
        QCOMPARE(Application::Run(), 0);
        EndedAfterARun();
        QVERIFY(!window->isVisible());
    }

    // The desktop's close request can come inside a repaint: Qt's Wayland
    // plugin reads the desktop's events while it waits for a free buffer. The
    // window keeps its surface until the repaint is through, and then closes.
    void closeRequestDuringARepaint()
    {
        DuringPaint duringPaint;
        bool surfaceKept = false;
        QTimer::singleShot(30, [&] {
            duringPaint.Arm(Find<QWidget>(window.get(), "PaintBox1"), [&] {
                window->windowHandle()->close();
                surfaceKept = window->windowHandle()->handle() != nullptr;
            });
        });
        window->Show();
        QCOMPARE(Application::Run(), 0);
        QVERIFY2(surfaceKept, "the window kept its surface through the repaint");
        EndedAfterARun();
        QVERIFY(!window->isVisible());
    }

    // Closing the window while one of the program's dialogs is open ends it.
    void closeWhileADialogIsOpen()
    {
        QTimer::singleShot(30, [this] {
            QTimer::singleShot(30, [this] {
                QVERIFY(QApplication::activeModalWidget());
                window->close();
            });
            QTest::mouseClick(Find<QPushButton>(window.get(), "Button3"), Qt::LeftButton);
        });
        window->Show();
        QCOMPARE(Application::Run(), 0);
        EndedAfterARun();
    }

private:
    static void EndedAfterARun()
    {
        QVERIFY(Application::Terminated());
        QVERIFY(PlotState.StopFlag);
        QVERIFY(!PlotRunActive());
        QVERIFY(PlotState.StepCount > 0);
    }

    std::unique_ptr<TForm1> window;
};

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
