#include <QTest>

#include <array>
#include <cmath>

#include "ArithmeticChooser.h"

Q_DECLARE_METATYPE(Arithmetic)

namespace {

using std::chrono::microseconds;

// The steps a simulated run took with each arithmetic, in each of its two
// halves, and the rates the chooser measured last.
struct Shares {
    std::array<double, 2> first{};
    std::array<double, 2> second{};
    std::array<double, 2> measured{};
};

double Share(const std::array<double, 2>& steps, Arithmetic arithmetic)
{
    return steps[IndexOf(arithmetic)] / (steps[0] + steps[1]);
}

// Whole microseconds of a running total of seconds, as a clock reads them.
std::int64_t ClockReading(double seconds)
{
    return static_cast<std::int64_t>(std::floor(seconds * 1e6));
}

// Steps in segments of segmentSteps for the given seconds, each arithmetic at
// its rate in steps a second, the rates changing halfway; every
// preemptedEvery-th segment (0: none) takes 3 ms longer, as where other work
// takes the core for a time slice in the middle of it. Each segment's time is
// what a clock of whole microseconds shows of it, so that a segment of ten
// steps mostly reads as none.
Shares Simulate(ArithmeticChooser chooser, std::array<double, 2> before, std::array<double, 2> after,
                int segmentSteps, int preemptedEvery, double seconds)
{
    Shares shares;
    double elapsed = 0;
    for (int segment = 1; elapsed < seconds; ++segment) {
        const bool secondHalf = elapsed >= seconds / 2;
        const std::size_t index = IndexOf(chooser.Next());
        double time = segmentSteps / (secondHalf ? after : before)[index];
        if (preemptedEvery > 0 && segment % preemptedEvery == 0)
            time += 3e-3;
        const std::int64_t start = ClockReading(elapsed);
        elapsed += time;
        (secondHalf ? shares.second : shares.first)[index] += segmentSteps;
        chooser.Stepped(segmentSteps, microseconds(ClockReading(elapsed) - start));
    }
    shares.measured = {chooser.MeasuredRate(Arithmetic::X87), chooser.MeasuredRate(Arithmetic::Software)};
    return shares;
}

}

class TestArithmeticChooser : public QObject {
    Q_OBJECT

private slots:
    // The faster arithmetic takes nearly all of the run's steps, whichever it
    // is, and the run follows a change of which is faster. The rates measured
    // in the last trial are those of the second half, within a few percent.
    void racesToTheFaster_data()
    {
        QTest::addColumn<double>("x87Before");
        QTest::addColumn<double>("softwareBefore");
        QTest::addColumn<double>("x87After");
        QTest::addColumn<double>("softwareAfter");
        QTest::addColumn<int>("segmentSteps");
        QTest::addColumn<int>("preemptedEvery");
        QTest::addColumn<Arithmetic>("fasterBefore");
        QTest::addColumn<Arithmetic>("fasterAfter");

        const Arithmetic x87 = Arithmetic::X87, software = Arithmetic::Software;
        QTest::newRow("x87 faster") << 40e6 << 30e6 << 40e6 << 30e6 << 40000 << 0 << x87 << x87;
        QTest::newRow("software faster") << 40e6 << 44e6 << 40e6 << 44e6 << 40000 << 0 << software << software;
        QTest::newRow("a tie goes to the x87") << 40e6 << 40e6 << 40e6 << 40e6 << 40000 << 0 << x87 << x87;
        QTest::newRow("a busy neighbour comes") << 40e6 << 44e6 << 39e6 << 30e6 << 40000 << 0 << software << x87;
        QTest::newRow("the neighbour goes") << 39e6 << 30e6 << 40e6 << 44e6 << 40000 << 0 << x87 << software;
        QTest::newRow("preempted now and then") << 40e6 << 44e6 << 39e6 << 30e6 << 40000 << 7 << software << x87;
        QTest::newRow("segments of ten steps") << 40e6 << 44e6 << 39e6 << 30e6 << 10 << 0 << software << x87;
        QTest::newRow("segments of ten steps, preempted") << 39e6 << 30e6 << 40e6 << 44e6 << 10 << 13999 << x87 << software;
    }

    void racesToTheFaster()
    {
        QFETCH(double, x87Before);
        QFETCH(double, softwareBefore);
        QFETCH(double, x87After);
        QFETCH(double, softwareAfter);
        QFETCH(int, segmentSteps);
        QFETCH(int, preemptedEvery);
        QFETCH(Arithmetic, fasterBefore);
        QFETCH(Arithmetic, fasterAfter);

        const Shares shares = Simulate(ArithmeticChooser::Race(), {x87Before, softwareBefore},
                                       {x87After, softwareAfter}, segmentSteps, preemptedEvery, 8.0);
        QVERIFY2(Share(shares.first, fasterBefore) > 0.95, qPrintable(QString::number(Share(shares.first, fasterBefore))));
        QVERIFY2(Share(shares.second, fasterAfter) > 0.90, qPrintable(QString::number(Share(shares.second, fasterAfter))));
        const std::array<double, 2> rates = {x87After, softwareAfter};
        for (const Arithmetic arithmetic : {Arithmetic::X87, Arithmetic::Software}) {
            const double measured = shares.measured[IndexOf(arithmetic)];
            const double rate = rates[IndexOf(arithmetic)];
            QVERIFY2(std::fabs(measured / rate - 1) < 0.05,
                     qPrintable(QStringLiteral("measured %1 steps a second, stepped at %2").arg(measured).arg(rate)));
        }
    }

    // The one arithmetic, however fast the other would be, and no measuring.
    void onlyOne_data()
    {
        QTest::addColumn<Arithmetic>("only");
        QTest::newRow("x87") << Arithmetic::X87;
        QTest::newRow("software") << Arithmetic::Software;
    }

    void onlyOne()
    {
        QFETCH(Arithmetic, only);
        const ArithmeticChooser chooser = ArithmeticChooser::Only(only);
        QVERIFY(!chooser.Measures());
        const Shares shares = Simulate(chooser, {1e6, 1e9}, {1e9, 1e6}, 40000, 0, 1.0);
        QCOMPARE(Share(shares.first, only), 1.0);
        QCOMPARE(Share(shares.second, only), 1.0);
    }
};

QTEST_APPLESS_MAIN(TestArithmeticChooser)
#include "tst_arithmeticchooser.moc"
