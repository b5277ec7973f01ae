/*
 * Gathers segments into samples and alternates two phases: a trial that takes both arithmetics by
 * turns, then a stretch with the faster one. Each segment must be stepped with Next() and reported
 * to Stepped() before the next is chosen, since its time is credited to whatever next names.
 */
#include "ArithmeticChooser.h"

#include <algorithm>
#include <limits>

namespace {

Arithmetic Other(Arithmetic arithmetic)
{
    return arithmetic == Arithmetic::X87 ? Arithmetic::Software : Arithmetic::X87;
}

}

ArithmeticChooser ArithmeticChooser::Only(Arithmetic only)
{
    return ArithmeticChooser(only, false);
}

ArithmeticChooser ArithmeticChooser::Race()
{
    return ArithmeticChooser(Arithmetic::X87, true);
}

void ArithmeticChooser::Stepped(std::int64_t steps, Clock::duration time)
{
    if (!race)
        return;
    sampleSteps += steps;
    sampleTime += time;
    if (sampleSteps < SampleSteps)
        return;
    const double seconds = std::chrono::duration<double>(sampleTime).count();
    // A sample too short for the clock to see counts as infinitely fast, which avoids a division
    // by zero.
    const double rate = seconds > 0 ? static_cast<double>(sampleSteps) / seconds
                                    : std::numeric_limits<double>::infinity();
    sampleSteps = 0;
    sampleTime = {};
    EndSample(rate);
}

void ArithmeticChooser::StartTrial()
{
    trial = true;
    samples = 0;
    bestRate = {};
    next = Arithmetic::X87;
}

void ArithmeticChooser::EndSample(double rate)
{
    ++samples;
    if (!trial) {
        if (samples == WinnerSamples)
            StartTrial();
        return;
    }
    double& best = bestRate[IndexOf(next)];
    best = std::max(best, rate);
    // With three samples each, the turns run X87, Software, X87 and so on; the sixth goes on to
    // the verdict.
    if (samples < 2 * TrialSamples) {
        next = Other(next);
        return;
    }
    // Kept apart, as StartTrial clears bestRate.
    measuredRate = bestRate;
    // A tie goes to the x87, whose pace holds whatever else the core does.
    next = bestRate[IndexOf(Arithmetic::Software)] > bestRate[IndexOf(Arithmetic::X87)] ? Arithmetic::Software
                                                                                     : Arithmetic::X87;
    trial = false;
    samples = 0;
}
