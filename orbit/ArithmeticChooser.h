#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

// The arithmetics the plotting run can step with. Both give the x87's bits.
enum class Arithmetic { X87, Software };

// Where the arithmetic's figure stands in a pair of them, one for each.
constexpr std::size_t IndexOf(Arithmetic arithmetic)
{
    return arithmetic == Arithmetic::X87 ? 0 : 1;
}

// Picks the arithmetic of the plotting run's next segment. With two to race,
// it measures both on the run itself and takes the faster, trying both again
// now and then, since which is faster depends on the processor and on what
// else its core is doing; the software step is wide and the x87's narrow, so
// a busy neighbour on the same core slows the software step far more.
class ArithmeticChooser {
public:
    using Clock = std::chrono::steady_clock;

    // Steps of a sample: about half a millisecond of the run, more than a
    // dispatch slice holds under load, so that short segments add up to one.
    static constexpr std::int64_t SampleSteps = 20000;
    // Samples of each in a trial, taken by turns; the best of them counts, as
    // time taken from the run by other work only ever makes a sample slower.
    static constexpr int TrialSamples = 3;
    // Samples of the winner until the next trial: a quarter of a second or so,
    // with the trials' cost at a fraction of a percent of the run.
    static constexpr int WinnerSamples = 256;

    // Always the one arithmetic.
    static ArithmeticChooser Only(Arithmetic only);
    // The faster of the x87 and the software step.
    static ArithmeticChooser Race();

    Arithmetic Next() const { return next; }
    // Whether it needs to know what the segments took.
    bool Measures() const { return race; }

    // What the segment just stepped with Next() took.
    void Stepped(std::int64_t steps, Clock::duration time);

    // The best sample's rate, in steps a second, in the latest trial that
    // has ended; 0 before the first has.
    double MeasuredRate(Arithmetic arithmetic) const { return measuredRate[IndexOf(arithmetic)]; }

private:
    explicit ArithmeticChooser(Arithmetic first, bool race) : next(first), race(race) {}

    void StartTrial();
    void EndSample(double rate);

    Arithmetic next;
    bool race;
    std::int64_t sampleSteps = 0;
    Clock::duration sampleTime{};
    // Within a trial, the samples taken so far; after one, those of the winner.
    int samples = 0;
    bool trial = true;
    std::array<double, 2> bestRate{};
    std::array<double, 2> measuredRate{};
};
