// Prints a fingerprint of long orbits: every x and y and every point's offsets
// from several start states, parameter sets and sign functions, one line each.
// Built for another processor, it must print the same lines.

#include <bit>
#include <cstdint>
#include <cstdio>

#include "FormulaSign.h"
#include "OrbitModel.h"

namespace {

struct Orbit {
    int formula;  // 1 sign(x), 2 sign(x-c), 3 sign(b*x-c)
    double a, b, c, x, y, zoom;
};

constexpr double Infinity = __builtin_inf();

constexpr Orbit Orbits[] = {
    {1, 0.3, 2.4, 1.0, 1, 1, 1},
    {2, 12.3, 45.6, 7.8, -0.0, 5, 10},
    {3, 100, 100, 100, 1e6, -3e5, 2.37},
    {3, 0.1, 0.7, 0.2, 1, 1, 9.99},
    {1, 0.3, 0, 1, Infinity, -Infinity, 1},
};

constexpr int Steps = 3000000;

}

int main()
{
    EnsureExtendedPrecision();
    for (const Orbit& orbit : Orbits) {
        double x = orbit.x;
        double y = orbit.y;
        std::uint64_t hash = 1469598103934665603u;
        const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211u; };
        for (int step = 0; step < Steps; ++step) {
            MapStep(orbit.a, orbit.b, orbit.c, FormulaSign(orbit.formula, orbit.b, orbit.c, x), x, y);
            std::int64_t column = 0;
            std::int64_t row = 0;
            const bool valid = ScaledOffset(orbit.zoom, x, column) && ScaledOffset(orbit.zoom, y, row);
            mix(std::bit_cast<std::uint64_t>(x));
            mix(std::bit_cast<std::uint64_t>(y));
            mix(valid);
            mix(static_cast<std::uint64_t>(column));
            mix(static_cast<std::uint64_t>(row));
        }
        std::printf("%016llx\n", static_cast<unsigned long long>(hash));
    }
    return 0;
}
