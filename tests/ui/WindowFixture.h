#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>

#include "Application.h"
#include "OrbitModel.h"
#include "PlottingRun.h"
#include "Saltino1.h"

// Shows a new main window and lets its first run, which starts when the window
// is activated, draw for the given time.
inline std::unique_ptr<TForm1> ShowWindowAndRunFor(int milliseconds)
{
    auto window = std::make_unique<TForm1>();
    QTimer::singleShot(milliseconds, [] { PlotState.StopFlag = true; });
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
