#pragma once

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QTimer>

#include <memory>

#include "Application.h"
#include "OrbitModel.h"
#include "PlottingRun.h"
#include "Saltino1.h"

inline void InitWindowTests()
{
    Application::Initialize(QStringLiteral("Saltino"));
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=true"));
}

// A handler misspelt in the layout is only a warning from connect.
inline void FailOnConnectionWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect|QMetaObject")));
}

inline int CountOtherThan(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column)
            count += image.pixel(column, row) != colour;
    return count;
}

// Whether a run is under way and has taken its first step: a run starts when
// the desktop activates the window, which a busy machine may take a while to do.
inline bool RunHasStepped()
{
    return PlotRunActive() && PlotState.StepCount > 0;
}

// Shows a new main window and lets its first run, which starts when the window
// is activated, draw for the given time, or stop at its first hand-over. The
// time counts from the run's first step: a busy machine may take longer than
// that to activate the window.
inline std::unique_ptr<TForm1> ShowWindowAndRunFor(int milliseconds)
{
    auto window = std::make_unique<TForm1>();
    QTimer stop;
    stop.setSingleShot(true);
    stop.callOnTimeout([] { PlotState.StopFlag = true; });
    QTimer watch;
    watch.callOnTimeout([&] {
        if (RunHasStepped()) {
            watch.stop();
            stop.start(milliseconds);
        }
    });
    if (milliseconds == 0)
        stop.start(0);
    else
        watch.start(1);
    window->Show();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    if (!QTest::qWaitFor([] { return !PlotRunActive(); }))
        return nullptr;
    return window;
}

template <class T>
T* Find(const QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

// Runs on the next dispatch, which inside a run is its next hand-over.
template <class Action>
void Soon(Action&& action)
{
    QTimer::singleShot(0, std::forward<Action>(action));
}
