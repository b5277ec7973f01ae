#pragma once

#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

// The operands of one step of the map, as the tests of the step take them.
struct Operands {
    double a, b, c, x, y;
    int t;
};

inline std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// The columns of a table of steps: the operands, and whether the step under
// test takes them.
inline void AddStepColumns(const char* taken)
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("t");
    QTest::addColumn<bool>(taken);
}

// A double of random sign and fraction with its exponent in [least, greatest].
inline double RandomMagnitude(std::mt19937_64& random, int least, int greatest)
{
    const int exponent = least + static_cast<int>(random() % static_cast<std::uint64_t>(greatest - least + 1));
    const double fraction = 1 + static_cast<double>(random() >> 12) * 0x1p-52;
    return std::ldexp(fraction, exponent) * ((random() & 1) != 0 ? -1 : 1);
}
