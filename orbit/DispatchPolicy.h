#pragma once

#include <chrono>

// When a hand-over of the plotting run dispatches the user interface's pending
// events. Asking for them costs about as much as a hundred steps, so by default
// a hand-over dispatches only once a short slice of time has passed since the
// last dispatch, and the clock itself is read only at every so many hand-overs.
class DispatchPolicy {
public:
    using Clock = std::chrono::steady_clock;

    static DispatchPolicy TimeSliced(Clock::duration slice = std::chrono::milliseconds(1),
                                     int handOversPerClockRead = 100);

    // Every hand-over dispatches; with repaintEachPoint the window is also
    // repainted after every point, as a plain port of the run would.
    static DispatchPolicy EveryHandOver(bool repaintEachPoint = false);

    // Asked at every hand-over.
    bool Due()
    {
        if (everyHandOver)
            return true;
        if (--untilClockRead > 0)
            return false;
        untilClockRead = handOversPerClockRead;
        return Clock::now() >= nextDispatch;
    }

    void Dispatched()
    {
        if (!everyHandOver)
            nextDispatch = Clock::now() + slice;
    }

    bool RepaintEachPoint() const { return repaintEachPoint; }

private:
    DispatchPolicy() = default;

    bool everyHandOver = false;
    bool repaintEachPoint = false;
    Clock::duration slice{};
    int handOversPerClockRead = 1;
    int untilClockRead = 1;
    Clock::time_point nextDispatch{};
};

// The policy of the plotting runs from now on.
void SetDispatchPolicy(const DispatchPolicy& policy);
DispatchPolicy& CurrentDispatchPolicy();
