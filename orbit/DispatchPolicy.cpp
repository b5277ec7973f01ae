/*
 * Builds the two kinds of policy and holds the current one.
 */
#include "DispatchPolicy.h"

namespace {

DispatchPolicy policy = DispatchPolicy::TimeSliced();

}

DispatchPolicy DispatchPolicy::TimeSliced(Clock::duration slice, int handOversPerClockRead)
{
    DispatchPolicy timeSliced;
    timeSliced.slice = slice;
    timeSliced.handOversPerClockRead = handOversPerClockRead;
    // With 100, the first 99 calls of Due() return false without reading the clock.
    timeSliced.untilClockRead = handOversPerClockRead;
    return timeSliced;
}

DispatchPolicy DispatchPolicy::EveryHandOver(bool repaintEachPoint)
{
    DispatchPolicy every;
    every.everyHandOver = true;
    every.repaintEachPoint = repaintEachPoint;
    return every;
}

void SetDispatchPolicy(const DispatchPolicy& newPolicy)
{
    policy = newPolicy;
}

DispatchPolicy& CurrentDispatchPolicy()
{
    // A reference, since Due() and Dispatched() change the policy's own countdown and deadline.
    return policy;
}
