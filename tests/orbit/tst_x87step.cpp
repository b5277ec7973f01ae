#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "ExactStep.h"
#include "OrbitModel.h"
#include "StepOperands.h"
#include "X87Step.h"

// The x87's step as the run takes it, against the plain x87 step, bit for
// bit: where its folded sign or its rounding in the register would go astray
// (zeros, NaNs, infinities, subnormals, overflow), and over two steps, so
// that what a step leaves in the register is the next step's x.
namespace {

QString Hex(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", value);
    return QString::fromLatin1(text);
}

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Largest = std::numeric_limits<double>::max();
const double NaN = std::nan("");
// The 64-bit root of 1.5 * 2^-2000, and that rounded to double: their
// difference lies among the subnormals, with more bits than they keep.
const long double TinyRoot = std::sqrt(0x1.8p-2000L);
const double TinyRootAsDouble = static_cast<double>(TinyRoot);

double FromBits(std::uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

}

class TestX87Step : public QObject {
    Q_OBJECT

private slots:
    void init() { EnsureExtendedPrecision(); }

    // t is the sign of x where signOfX is set, and the given t elsewhere.
    void againstThePlainStep_data()
    {
        AddStepColumns("signOfX");
        QTest::newRow("start-up") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << 1 << true;
        QTest::newRow("t = -1") << 0.3 << 2.4 << 1.0 << -1.0 << 1.0 << -1 << true;
        QTest::newRow("x = -0") << 0.3 << 2.4 << 1.0 << -0.0 << 1.7 << 1 << true;
        QTest::newRow("x NaN") << 0.3 << 2.4 << 1.0 << NaN << 1.0 << -1 << true;
        // y + root = 0 is +0, where t*(t*y - root) would be -0.
        QTest::newRow("zero, t = -1") << 0.3 << -1.0 << 0.0 << -4.0 << -2.0 << -1 << true;
        QTest::newRow("zero, t = 1") << 0.3 << 1.0 << 0.0 << 4.0 << 2.0 << 1 << true;
        QTest::newRow("zero radicand, y = -0, t = 1") << 0.3 << 1.0 << 1.0 << 1.0 << -0.0 << 1 << true;
        QTest::newRow("zero radicand, y = -0, t = -1") << 0.3 << -1.0 << 1.0 << -1.0 << -0.0 << -1 << true;
        QTest::newRow("y NaN, t = -1") << 0.3 << 2.4 << 1.0 << -1.0 << NaN << -1 << true;
        QTest::newRow("root NaN, t = -1") << 0.3 << Infinity << 1.0 << -0.0 << 1.0 << -1 << false;
        QTest::newRow("infinity minus infinity") << 0.3 << -Infinity << 1.0 << -1.0 << -Infinity << -1 << true;
        QTest::newRow("y infinite") << 0.3 << 2.4 << 1.0 << 1.0 << Infinity << 1 << true;
        // Beyond the double range: infinite as a double, finite in the register.
        QTest::newRow("overflow") << 0.3 << -1e300 << 0.0 << -1e300 << Largest << -1 << true;
        QTest::newRow("subnormal") << 0.3 << 0x1.8p-1000 << 0.0 << 0x1p-1000 << TinyRootAsDouble << 1 << true;
        // y + root just below 2^-1022, where a rounding to 53 bits with the
        // wide exponent ties the store up to 2^-1022: the x87's value rounds
        // once, to the subnormal below.
        QTest::newRow("just below the least normal")
            << FromBits(0x8020000000000001) << FromBits(0x0000000000000002) << FromBits(0x8000000000000000)
            << FromBits(0x0000000000000001) << FromBits(0x000ffffffffffffe) << -1 << false;
        QTest::newRow("just below the least normal, negative")
            << FromBits(0x8020000000000001) << FromBits(0x0000000000000002) << FromBits(0x8000000000000000)
            << FromBits(0x0000000000000001) << FromBits(0x800ffffffffffffe) << 1 << true;
        QTest::newRow("t = 0") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << 0 << false;
        QTest::newRow("t = 2") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << 2 << false;
    }

    void againstThePlainStep()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, t);
        QFETCH(bool, signOfX);
        X87Orbit::Memory memory(a, b, c, x, y);
        X87Orbit orbit(memory);
        double plainX = x, plainY = y;
        for (int step = 1; step <= 2; ++step) {
            const int plainT = signOfX || step > 1 ? SignOf(plainX) : t;
            if (signOfX || step > 1)
                orbit.StepBySignOfX();
            else
                orbit.Step(t);
            ExactMapStep<long double>(a, b, c, plainT, plainX, plainY);
            QVERIFY2(Bits(orbit.X()) == Bits(plainX) && Bits(orbit.Y()) == Bits(plainY),
                     qPrintable(QStringLiteral("step %1: x, y %2 %3, plain %4 %5")
                                    .arg(step)
                                    .arg(Hex(orbit.X()), Hex(orbit.Y()), Hex(plainX), Hex(plainY))));
        }
    }

    // Orbits of the kind the program draws, step by step.
    void orbits_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::newRow("start-up") << 0.3 << 2.4 << 1.0;
        QTest::newRow("wide") << 12.3 << 45.6 << 7.8;
        QTest::newRow("small") << 0.1 << 0.7 << 0.2;
    }

    void orbits()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        X87Orbit::Memory memory(a, b, c, 1.0, 1.0);
        X87Orbit orbit(memory);
        double x = 1, y = 1;
        for (int step = 1; step <= 100000; ++step) {
            orbit.StepBySignOfX();
            ExactMapStep<long double>(a, b, c, SignOf(x), x, y);
            if (Bits(orbit.X()) != Bits(x) || Bits(orbit.Y()) != Bits(y))
                QFAIL(qPrintable(QStringLiteral("step %1: x, y %2 %3, plain %4 %5")
                                     .arg(step)
                                     .arg(Hex(orbit.X()), Hex(orbit.Y()), Hex(x), Hex(y))));
        }
    }

    // The point's offsets as FISTP gives them, the integer indefinite told
    // apart from -2^63 itself.
    void offsets_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("x");
        QTest::newRow("a half, to even") << 1.0 << 2.5;
        QTest::newRow("zoom 5 of 0.3") << 5.0 << 0.3;
        QTest::newRow("-2^63") << 1.0 << -0x1p63;
        QTest::newRow("2^63") << 1.0 << 0x1p63;
        QTest::newRow("below -2^63") << 1.0 << -0x1p63 - 2048;
        QTest::newRow("NaN") << 1.0 << NaN;
        QTest::newRow("infinity at zoom 0") << 0.0 << Infinity;
    }

    void offsets()
    {
        QFETCH(double, zoom);
        QFETCH(double, x);
        // The orbit's x and y both hold x.
        X87Orbit::Memory memory(0.0, 0.0, 0.0, x, x);
        const X87Orbit orbit(memory);
        std::int64_t column = 0, row = 0, plain = 0;
        const bool valid = orbit.ScaledOffsets(zoom, column, row);
        const bool plainValid = TryRoundToInt64(static_cast<long double>(zoom) * x, plain);
        QCOMPARE(valid, plainValid);
        if (valid) {
            QCOMPARE(column, plain);
            QCOMPARE(row, plain);
        }
    }
};

QTEST_APPLESS_MAIN(TestX87Step)
#include "tst_x87step.moc"
