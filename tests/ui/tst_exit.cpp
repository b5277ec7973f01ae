#include <QtTest>

#include <QPushButton>

#include "Application.h"
#include "OrbitModel.h"
#include "PlottingRun.h"
#include "Saltino1.h"
#include "WindowFixture.h"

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
        QTimer::singleShot(100, [this] {
            QVERIFY(!PlotRunActive());
            QTest::mouseClick(Find<QPushButton>(window.get(), "Button1"), Qt::LeftButton);
        });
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
