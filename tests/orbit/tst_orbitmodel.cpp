/*
 * Checks the orbit model on its own: the start-up state, the first steps, the sign functions with
 * the labels they pass on, and the rounding to 64-bit integers. The tests work on the global
 * PlotState, which init() replaces beforehand; they then set its fields or call InitPlotState,
 * step, and read the fields back. Orbit values are compared bit for bit, because the tests depend
 * on the last bit, which is also what tells extended from plain double arithmetic.
 */
#include <QObject>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>

#include "Extended.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "RecordingHost.h"

namespace {

// QCOMPARE on two doubles allows a small relative difference. Comparing the bits as integers makes
// the check exact and also tells -0 from 0.
std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

double FromBits(std::uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

}

class TestOrbitModel : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test row, so that neither fields nor a changed control word carry over.
    // Tests that don't call InitPlotState start from the bare record.
    void init()
    {
        EnsureExtendedPrecision();
        PlotState = PlotStateRecord();
    }

    void initialState()
    {
        InitPlotState(512, 526);
        QVERIFY(PlotState.FormulaFn == &SignPlain);
        QCOMPARE(Bits(PlotState.a), 0x3FD3333333333333ull);
        QCOMPARE(Bits(PlotState.b), 0x4003333333333333ull);
        QCOMPARE(Bits(PlotState.c), 0x3FF0000000000000ull);
        QCOMPARE(PlotState.x, 1.0);
        QCOMPARE(PlotState.y, 1.0);
        QCOMPARE(PlotState.CentreX, 256);
        QCOMPARE(PlotState.CentreY, 263);
        QCOMPARE(PlotState.Zoom, 1.0);
        QCOMPARE(PlotState.StepCount, 0);
        QCOMPARE(PlotState.StopFlag, false);
    }

    void centreRoundsTowardZero_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("centreX");
        QTest::addColumn<int>("centreY");
        QTest::newRow("design size") << 512 << 526 << 256 << 263;
        QTest::newRow("odd") << 513 << 1 << 256 << 0;
        QTest::newRow("empty") << 0 << 0 << 0 << 0;
    }

    void centreRoundsTowardZero()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        InitPlotState(width, height);
        QFETCH(int, centreX);
        QCOMPARE(PlotState.CentreX, centreX);
        QFETCH(int, centreY);
        QCOMPARE(PlotState.CentreY, centreY);
    }

    void firstFiveSteps_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // With a = 0.3, b = 2.4, c = 1 and x = y = 1, the root of 2.4 - 1 is 1.1832, so x becomes
        // 1 - 1.1832 and y becomes 0.3 - 1. In step 2 x is negative, so the root is added: -0.7 +
        // 1.1999 = 0.4999.
        QTest::newRow("1") << 1 << -0.18321595661992318 << -0.7;
        QTest::newRow("2") << 2 << 0.4998826175454896 << 0.48321595661992317;
        QTest::newRow("3") << 3 << 0.036317442291250265 << -0.19988261754548964;
        QTest::newRow("4") << 4 << -1.1553082496597842 << 0.2636825577087497;
        QTest::newRow("5") << 5 << 2.2060367476502964 << 1.4553082496597842;
    }

    void firstFiveSteps()
    {
        QFETCH(int, step);
        InitPlotState(512, 526);
        for (int i = 0; i < step; ++i)
            StepOrbit();
        QFETCH(double, x);
        QFETCH(double, y);
        QCOMPARE(Bits(PlotState.x), Bits(x));
        QCOMPARE(Bits(PlotState.y), Bits(y));
    }

    // Plain double arithmetic already goes astray in the last bit of step 2.
    void stepTwoNeedsExtendedPrecision()
    {
        InitPlotState(512, 526);
        StepOrbit();
        const double x1 = PlotState.x;
        const double y1 = PlotState.y;
        // The formula of the second step with b * x1 - c in double. Its result is one unit in the
        // last place below the one StepOrbit must give.
        const double plainX2 = y1 - SignPlain(x1) * std::sqrt(std::fabs(PlotState.b * x1 - PlotState.c));
        QCOMPARE(Bits(plainX2), 0x3FDFFE13A98C979Cull);
        StepOrbit();
        QCOMPARE(Bits(PlotState.x), 0x3FDFFE13A98C979Dull);
    }

    void signs_data()
    {
        QTest::addColumn<int>("function");  // 0 plain, 1 x, 2 x - c, 3 b*x - c
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::addColumn<int>("sign");
        QTest::addColumn<QString>("label");
        const double negativeZero = -0.0;
        // Zero counts as positive whatever its sign bit, so -0 and an exact x = c both give 1;
        // just values below zero give -1.
        QTest::newRow("plain -0") << 0 << negativeZero << 0.0 << 0.0 << 1 << "";
        QTest::newRow("plain negative") << 0 << -1e-300 << 0.0 << 0.0 << -1 << "";
        QTest::newRow("x -0") << 1 << negativeZero << 0.0 << 0.0 << 1 << "x";
        QTest::newRow("x positive") << 1 << 0.5 << 0.0 << 0.0 << 1 << "x";
        QTest::newRow("x negative") << 1 << -0.5 << 0.0 << 0.0 << -1 << "x";
        QTest::newRow("xc -0") << 2 << negativeZero << 0.0 << 0.0 << 1 << "xc";
        QTest::newRow("xc equal") << 2 << 1.0 << 0.0 << 1.0 << 1 << "xc";
        QTest::newRow("xc below") << 2 << 0.9 << 0.0 << 1.0 << -1 << "xc";
        QTest::newRow("bxc -0") << 3 << negativeZero << 0.0 << 0.0 << 1 << "bxc";
        QTest::newRow("bxc -0 times b") << 3 << negativeZero << 2.4 << 0.0 << 1 << "bxc";
        QTest::newRow("bxc above") << 3 << 1.0 << 2.4 << 2.3 << 1 << "bxc";
        QTest::newRow("bxc below") << 3 << 1.0 << 2.4 << 2.5 << -1 << "bxc";
        // 0.1 * 3 is 0.3000000000000000166 in extended, which rounds to the
        // double nearest 0.3, so the difference is exactly zero.
        QTest::newRow("bxc rounds to zero") << 3 << 3.0 << 0.1 << 0.3 << 1 << "bxc";
    }

    void signs()
    {
        static constexpr SignFunction functions[] = {SignPlain, SignX, SignXc, SignBxc};
        QFETCH(int, function);
        QFETCH(double, x);
        QFETCH(double, b);
        // The sign functions take x as an argument but read b and c from PlotState, so both are
        // set before the call.
        PlotState.b = b;
        QFETCH(double, c);
        PlotState.c = c;
        RecordingHost host(1, 1);
        QFETCH(int, sign);
        QCOMPARE(functions[function](x), sign);
        QFETCH(QString, label);
        if (label.isEmpty())
            QVERIFY(host.labels.empty());
        else
            QCOMPARE(host.labels, std::vector<std::string>{label.toStdString()});
    }

    // The label is passed on only when it changes.
    void labelWrittenOnce()
    {
        RecordingHost host(1, 1);
        SignX(1);
        SignX(-1);
        SignXc(1);
        // Going back to x after xc is a change again, so four calls leave three labels.
        SignX(1);
        QCOMPARE(host.labels, (std::vector<std::string>{"x", "xc", "x"}));
    }

    void fourCycleWithoutRoot_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("start-up point") << 0.3 << 1.0 << 1.0;
        QTest::newRow("dyadic") << 0.5 << 0.25 << -0.75;
        QTest::newRow("origin") << 0.0 << 0.0 << 0.0;
        QTest::newRow("large") << 100.0 << 1e6 << -3.0;
    }

    // With b = c = 0 every orbit runs (x, y), (y, a-x), (a-x, a-y), (a-y, x).
    void fourCycleWithoutRoot()
    {
        QFETCH(double, a);
        QFETCH(double, x);
        QFETCH(double, y);
        PlotState.FormulaFn = SignX;
        PlotState.a = a;
        PlotState.x = x;
        PlotState.y = y;
        // With a root of zero a step is x = y, y = a - x, whichever sign the formula gives. The
        // cycle closes to the bit because the rows use values for which a - (a - x) rounds back to
        // x, and likewise for y.
        const double expected[4][2] = {{y, a - x}, {a - x, a - y}, {a - y, x}, {x, y}};
        for (const auto& point : expected) {
            StepOrbit();
            QCOMPARE(Bits(PlotState.x), Bits(point[0]));
            QCOMPARE(Bits(PlotState.y), Bits(point[1]));
        }
    }

#if SALTINO_X87
    void precisionControlIsRestored()
    {
        // The precision field, bits 8 and 9, is zero here, which makes the x87 round to 24 bits.
        const std::uint16_t singlePrecision = 0x007F;
        asm volatile("fldcw %0" : : "m"(singlePrecision));
        EnsureExtendedPrecision();
        std::uint16_t controlWord;
        asm volatile("fnstcw %0" : "=m"(controlWord));
        // The mask picks the exception masks, the precision field and the rounding field. The
        // expected value has all exceptions masked, 64-bit precision and rounding to nearest.
        QCOMPARE(controlWord & 0x0F3F, 0x033F);
        InitPlotState(512, 526);
        StepOrbit();
        StepOrbit();
        QCOMPARE(Bits(PlotState.x), 0x3FDFFE13A98C979Dull);
    }
#endif

    void roundToInt64_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("half to even down") << 0.5 << qint64(0);
        QTest::newRow("half to even up") << 1.5 << qint64(2);
        QTest::newRow("negative half") << -2.5 << qint64(-2);
        // Doubles just below 2^63 are 1024 apart, so this one is 2^63 - 1024. The range is uneven:
        // -2^63 itself still fits, 2^63 doesn't.
        QTest::newRow("largest below 2^63") << FromBits(0x43DFFFFFFFFFFFFFull) << qint64(9223372036854774784);
        QTest::newRow("-2^63") << -0x1p63 << std::numeric_limits<qint64>::min();
    }

    void roundToInt64()
    {
        QFETCH(double, value);
        QFETCH(qint64, rounded);
        QCOMPARE(RoundToInt64(value), rounded);
    }

    void roundToInt64Invalid_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("2^63") << 0x1p63;
        // The next double below -2^63, which is 2048 further out.
        QTest::newRow("below -2^63") << FromBits(0xC3E0000000000001ull);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    }

    void roundToInt64Invalid()
    {
        QFETCH(double, value);
        QVERIFY_THROWS_EXCEPTION(InvalidOperationError, RoundToInt64(value));
        // The macro above checks the type alone, so the call is made once more to read the
        // message.
        try {
            RoundToInt64(value);
        } catch (const InvalidOperationError& error) {
            QCOMPARE(QString(error.what()), "Invalid floating point operation");
        }
    }
};

QTEST_APPLESS_MAIN(TestOrbitModel)
#include "tst_orbitmodel.moc"
