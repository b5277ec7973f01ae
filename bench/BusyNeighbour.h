#pragma once

#include <atomic>
#include <string>
#include <thread>

// Pins the calling thread to the processor it runs on, and gives its number.
int PinToCurrentProcessor();

// Other work on the core of the calling thread, which must be pinned: a
// thread of busy integer arithmetic, on the core's other hardware thread
// where it has one, and otherwise on the same processor, which the two then
// share by turns.
class BusyNeighbour {
public:
    BusyNeighbour();
    ~BusyNeighbour();
    BusyNeighbour(const BusyNeighbour&) = delete;
    BusyNeighbour& operator=(const BusyNeighbour&) = delete;

    // Where the neighbour runs, for the report.
    const std::string& Placement() const { return placement; }

private:
    std::atomic<bool> stop{false};
    std::string placement;
    std::thread thread;
};

// Seconds of processor time the calling thread has taken: what a step rate is
// measured in, so that a neighbour taking turns on the same processor does
// not count against it.
double ThreadSeconds();
