#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "Extended.h"
#include "FormulaSign.h"
#include "OrbitModel.h"
#include "QuickStep.h"
#include "RuntimeFma.h"
#include "SoftwareOrbit.h"
#include "StepOperands.h"
#include "X87Extended.h"

// The quick step against the x87 itself: wherever it answers, it answers as
// the x87 does, bit for bit; at the edges of what it can be certain of, it
// declines; and along an orbit it answers nearly every step.
namespace {

QString Hex(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", value);
    return QString::fromLatin1(text);
}

QString Describe(const Operands& o)
{
    return QStringLiteral("a %1 b %2 c %3 x %4 y %5 t %6")
        .arg(Hex(o.a), Hex(o.b), Hex(o.c), Hex(o.x), Hex(o.y))
        .arg(o.t);
}

void X87Step(const Operands& o, double& x, double& y)
{
    x = o.x;
    y = o.y;
    MapStep<long double>(o.a, o.b, o.c, o.t, x, y);
}

#if SALTINO_FMA_AT_RUN_TIME
[[gnu::target("fma")]] bool QuickStepWithFma(double a, double b, double c, int t, double& x, double& y)
{
    return QuickStep::MapStep<true>(a, b, c, t, x, y);
}
#endif

// The quick step with the products' errors from the fused multiply-add, or
// from Dekker's split.
bool QuickMapStep(bool fma, double a, double b, double c, int t, double& x, double& y)
{
    if (!fma)
        return QuickStep::MapStep<false>(a, b, c, t, x, y);
#if SALTINO_FMA_AT_RUN_TIME
    return QuickStepWithFma(a, b, c, t, x, y);
#else
    return QuickStep::MapStep<true>(a, b, c, t, x, y);
#endif
}

// The quick step as a loop takes it after a quick step, from the radicand
// formed from that step's s near x rather than from x.
template <bool Fma>
[[gnu::always_inline]] inline bool CarriedStepOf(const Operands& o, double s, double& x, double& y)
{
    QuickStep::Radicand radicand = QuickStep::RadicandFrom<Fma>(o.b, o.c, s);
    return QuickStep::StepTaken<Fma>(o.a, o.b, o.c, QuickStep::NegatedSign(o.t), x, y, radicand);
}

#if SALTINO_FMA_AT_RUN_TIME
[[gnu::target("fma")]] bool CarriedStepWithFma(const Operands& o, double s, double& x, double& y)
{
    return CarriedStepOf<true>(o, s, x, y);
}
#endif

bool CarriedStep(bool fma, const Operands& o, double s, double& x, double& y)
{
    if (!fma)
        return CarriedStepOf<false>(o, s, x, y);
#if SALTINO_FMA_AT_RUN_TIME
    return CarriedStepWithFma(o, s, x, y);
#else
    return CarriedStepOf<true>(o, s, x, y);
#endif
}

// Whether the quick step answered, from x or, where s is given, from the
// radicand formed from s, and where it did, how its answer differs from the
// x87's; where it declined, whether it changed anything.
QString Mismatch(const Operands& o, bool& answered, std::optional<double> s = std::nullopt)
{
    QFETCH_GLOBAL(bool, fma);
    double x = o.x, y = o.y;
    answered = s ? CarriedStep(fma, o, *s, x, y) : QuickMapStep(fma, o.a, o.b, o.c, o.t, x, y);
    double x87X, x87Y;
    X87Step(o, x87X, x87Y);
    if (!answered)
        return Bits(x) == Bits(o.x) && Bits(y) == Bits(o.y) ? QString() : QStringLiteral("declined, but changed x, y");
    if (Bits(x) != Bits(x87X) || Bits(y) != Bits(x87Y))
        return QStringLiteral("x, y %1 %2, x87 %3 %4").arg(Hex(x), Hex(y), Hex(x87X), Hex(x87Y));
    return {};
}

// A step of the software orbit as the run takes it, and whether the exact
// step took it.
struct OrbitStep {
    double x, y;
    bool exact;
};

template <bool Fma>
[[gnu::always_inline]] inline std::vector<OrbitStep> OrbitStepsOf(int formula, const Operands& start, int steps)
{
    const double b = start.b, c = start.c;
    SoftwareOrbit<Fma> orbit({start.a, b, c, start.x, start.y});
    std::vector<OrbitStep> taken;
    taken.reserve(static_cast<std::size_t>(steps));
    for (int step = 0; step < steps; ++step) {
        const std::int64_t before = orbit.ExactSteps();
        if (formula == 1)
            orbit.StepBySignOfX();
        else
            orbit.Step(FormulaSign<SoftExtended>(formula, b, c, orbit.X()));
        taken.push_back({orbit.X(), orbit.Y(), orbit.ExactSteps() != before});
    }
    return taken;
}

#if SALTINO_FMA_AT_RUN_TIME
[[gnu::target("fma")]] std::vector<OrbitStep> OrbitStepsWithFma(int formula, const Operands& start, int steps)
{
    return OrbitStepsOf<true>(formula, start, steps);
}
#endif

// The software orbit from the start's a, b, c, x and y, the products'
// errors from the fused multiply-add or from Dekker's split.
std::vector<OrbitStep> SoftwareOrbitSteps(bool fma, int formula, const Operands& start, int steps)
{
    if (!fma)
        return OrbitStepsOf<false>(formula, start, steps);
#if SALTINO_FMA_AT_RUN_TIME
    return OrbitStepsWithFma(formula, start, steps);
#else
    return OrbitStepsOf<true>(formula, start, steps);
#endif
}

constexpr double Largest = 0x1.fffffffffffffp250;
constexpr double Smallest = 0x1p-250;

// The x87's value of the new x before its rounding to double.
long double X87Value(double b, double c, int t, double x, double y)
{
    return static_cast<long double>(y) - t * Sqrt(Abs(static_cast<long double>(b) * x - c));
}

// Whether an extended value lies halfway between two doubles: its 64-bit
// significand ends in 1 and ten zeros.
bool OnMidpoint(long double value)
{
    int exponent = 0;
    const auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(value), &exponent), 64));
    return (significand & 0x7FF) == 0x400;
}

// The step's value y - t*sqrt|b*x - c| in binary128, the judge of both the
// x87 and the quick step: b*x is exact in its 113 bits, the difference rounds
// once, and a Newton step from the x87's root takes the root to some 2^-120 of
// itself.
using Quad = __float128;

struct ExactStepValue {
    Quad value;
    Quad product;     // b*x, exactly
    Quad radicand;    // |b*x - c|
    Quad root;
};

ExactStepValue ExactValue(double b, double c, int t, double x, double y)
{
    const Quad product = static_cast<Quad>(b) * x;
    const Quad difference = product - c;
    const Quad radicand = difference < 0 ? -difference : difference;
    Quad root = static_cast<Quad>(std::sqrt(static_cast<long double>(radicand)));
    if (root > 0)
        root += (radicand - root * root) / (2 * root);
    return {static_cast<Quad>(y) - t * root, product, radicand, root};
}

Quad Magnitude(Quad value)
{
    return value < 0 ? -value : value;
}

// The most that the x87's four roundings to 64 bits can move its value from
// the exact one, where b*x and c do not cancel deeply:
// 2^-64 (|b*x| / (2 root) + 1.5 root + |value|).
Quad ReachOf(const ExactStepValue& exact)
{
    const Quad slope = exact.root > 0 ? Magnitude(exact.product) / (2 * exact.root) : 0;
    return 0x1p-64 * (slope + 1.5 * exact.root + Magnitude(exact.value));
}

// How certain the x87's stored double is, from the exact value alone: how
// far that value lies from the nearest midpoint between two doubles, against
// the x87's reach. Below 1 the x87's value may round to either double, and
// the quick step must decline; well above, it must answer.
struct Certainty {
    double distanceInBounds;
    bool deepCancellation;  // |b*x| >= 2^12 |b*x - c|: the step declines
    bool nearPowerOfTwo;    // the double nearest is a power of two: the step declines
};

Certainty CertaintyOf(double b, double c, int t, double x, double y, long double x87)
{
    // Most steps lie far from every midpoint by the x87's own value, which
    // lies within the reach of the exact one: they need no binary128. The
    // reach here, from the x87's values, is the exact one's to within 2^-60,
    // and so is the ratio of b*x to b*x - c but within 2^-30 of 2^12.
    const long double product = static_cast<long double>(b) * x;
    const long double difference = Abs(product - c);
    const long double root = Sqrt(difference);
    const double nearestToX87 = static_cast<double>(x87);
    const long double x87Distance =
        QuickStep::UnitBelow(nearestToX87, 53) - Abs(x87 - static_cast<long double>(nearestToX87));
    const long double x87Reach =
        0x1p-64L * ((root > 0 ? Abs(product) / (2 * root) : 0) + 1.5L * root + Abs(x87));
    const long double cancellation = Abs(product) * 0x1p-12L / difference;
    if (x87Distance > 3 * x87Reach && std::fabs(static_cast<double>(cancellation) - 1) > 0x1p-30)
        return {static_cast<double>(x87Distance / x87Reach) - 1.01, cancellation >= 1,
                (Bits(nearestToX87) & 0xFFFFFFFFFFFFF) == 0};
    const ExactStepValue exact = ExactValue(b, c, t, x, y);
    const double nearest = static_cast<double>(exact.value);
    const Quad half = static_cast<Quad>(QuickStep::UnitBelow(nearest, 53));
    return {static_cast<double>((half - Magnitude(exact.value - nearest)) / ReachOf(exact)),
            Magnitude(exact.product) >= 0x1p12 * exact.radicand, (Bits(nearest) & 0xFFFFFFFFFFFFF) == 0};
}

// How far the x87's value lies from the exact one, against the x87's reach.
double X87ErrorInBounds(double b, double c, int t, double x, double y)
{
    const ExactStepValue exact = ExactValue(b, c, t, x, y);
    Quad error = static_cast<Quad>(X87Value(b, c, t, x, y)) - exact.value;
    if (error < 0)
        error = -error;
    return static_cast<double>(error / ReachOf(exact));
}


}

class TestQuickStep : public QObject {
    Q_OBJECT

private slots:
    // Every test once with the products' errors from Dekker's split and once
    // with the fused multiply-add, where the processor has it.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("fma");
        QTest::newRow("split") << false;
        if (FmaAvailable())
            QTest::newRow("fused multiply-add") << true;
    }

    void init() { EnsureExtendedPrecision(); }

    void edges_data()
    {
        AddStepColumns("answered");
        const double third = 1.0 / 2.4;
        QTest::newRow("start-up") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << 1 << true;
        QTest::newRow("t = -1") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << -1 << true;
        // b*x within a few units of c's last place: the root of what is left
        // hangs on the bits the product's rounding drops.
        QTest::newRow("cancellation") << 0.3 << 2.4 << 1.0 << third << 0.7 << 1 << false;
        QTest::newRow("cancellation, next x") << 0.3 << 2.4 << 1.0 << std::nextafter(third, 1.0) << 0.7 << -1 << false;
        // Beside a large y the bound on the roundings is small enough to
        // answer, but the first-order root is not exact enough there.
        QTest::newRow("cancellation, large y") << 0.3 << 0x1.bff3d190ce6b9p+0 << 1.0 << 0x1.249a3de3430a7p-1
                                               << 0x1.69b8e4c297162p+17 << 1 << false;
        QTest::newRow("cancellation, large y, t = -1") << 0.3 << 0x1.366c027d46c6dp+0 << 1.0 << 0x1.a63cfcd540096p-1
                                                       << 0x1.7a63eb6200667p+18 << -1 << false;
        QTest::newRow("b*x a thousandth from c") << 0.3 << 2.4 << 1.0 << third * 1.002 << 0.7 << 1 << true;
        // b*x some 2^-12 from c, found by a search: too close to a midpoint
        // to answer, where 1/(2 root) 2^-10 off answers, and wrongly.
        QTest::newRow("cancellation, the correction decides")
            << 0.3 << -0x1.f2294aa21b1bbp-1 << 0x1.1a4776926a981p+3 << -0x1.2264490e31cf8p+3 << -0x1.02c40a5ffee44p-29
            << -1 << false;
        QTest::newRow("cancellation, the correction decides, small")
            << 0.3 << 0x1.1c162db18c52p-3 << 0x1.339b9b96a479ap-6 << 0x1.156cd075cfeb9p-3 << -0x1.05d728e5d158cp-6 << -1
            << false;
        QTest::newRow("cancellation, the correction decides, t = 1")
            << 0.3 << -0x1.b9a1507c07321p+0 << -0x1.3088b2ae51e5dp+4 << 0x1.615d749a11946p+3 << -0x1.4026f7d53e2b1p-11 << 1
            << false;
        QTest::newRow("zero radicand") << 0.3 << 0.5 << 1.0 << 2.0 << 0.7 << 1 << false;
        QTest::newRow("x = -0") << 0.3 << 2.4 << 1.0 << -0.0 << 1.7 << 1 << true;
        QTest::newRow("x = 0") << 0.3 << 2.4 << 1.0 << 0.0 << 1.5 << -1 << true;
        QTest::newRow("b = 0") << 0.3 << 0.0 << 0.1 << 0.5 << 0.25 << 1 << true;
        QTest::newRow("c = 0") << 0.3 << 2.4 << 0.0 << 0.5 << 0.25 << 1 << true;
        QTest::newRow("b = 0 and c = 0") << 0.3 << 0.0 << 0.0 << 0.5 << 0.25 << 1 << false;
        QTest::newRow("a = 0") << 0.0 << 2.4 << 1.0 << 1.0 << 1.0 << 1 << true;
        QTest::newRow("y = -0") << 0.3 << 2.4 << 1.0 << 1.0 << -0.0 << 1 << true;
        QTest::newRow("a = x") << 1.5 << 2.4 << 1.0 << 1.5 << 1.0 << 1 << true;
        // 1 - (2^-54 + 2^-66) rounds to extended on the midpoint 1 - 2^-54, and
        // from there to 1: once rounded, it is 1 - 2^-53.
        QTest::newRow("a - x rounded twice") << 1.0 << 2.4 << 1.0 << 0x1.001p-54 << 0.25 << 1 << true;
        // sqrt(0.5*0.5 - 0) = 0.5 exactly, and 1.5 - 0.5 = 1: a new x that is a
        // power of two has a nearer midpoint below it.
        QTest::newRow("new x a power of two") << 0.3 << 0.5 << 0.0 << 0.5 << 1.5 << 1 << false;
        QTest::newRow("new x zero") << 0.3 << 0.5 << 0.0 << 0.5 << 0.5 << 1 << false;
        QTest::newRow("largest") << 0.3 << 1.0 << 1.0 << Largest << -Largest << 1 << true;
        QTest::newRow("largest b*x") << Largest << Largest << 0.1 << Largest << 0.1 << 1 << true;
        QTest::newRow("new x past the largest") << Largest << Largest << 0.1 << Largest << Largest << -1 << false;
        QTest::newRow("smallest") << Smallest << Smallest << 3 * Smallest << Smallest << Smallest << 1 << true;
        QTest::newRow("smallest and largest") << Smallest << Smallest << Largest << Largest << Smallest << -1 << true;
        QTest::newRow("x just past the largest") << 0.3 << 2.4 << 1.0 << 0x1p251 << 1.0 << 1 << false;
        QTest::newRow("x just below the smallest") << 0.3 << 2.4 << 1.0 << std::nextafter(Smallest, 0.0) << 1.0 << 1
                                                   << false;
        QTest::newRow("b just past the largest") << 0.3 << 0x1p251 << 1.0 << 1.0 << 1.0 << 1 << false;
        QTest::newRow("c just below the smallest") << 0.3 << 2.4 << std::nextafter(Smallest, 0.0) << 1.0 << 1.0 << 1
                                                   << false;
        QTest::newRow("a just past the largest") << -0x1p251 << 2.4 << 1.0 << 1.0 << 1.0 << 1 << false;
        QTest::newRow("y just past the largest") << 0.3 << 2.4 << 1.0 << 1.0 << -0x1p251 << 1 << false;
        QTest::newRow("subnormal x") << 0.3 << 2.4 << 1.0 << 0x1p-1070 << 1.0 << 1 << false;
        QTest::newRow("infinite y") << 0.3 << 2.4 << 1.0 << 1.0 << HUGE_VAL << 1 << false;
        QTest::newRow("NaN x") << 0.3 << 2.4 << 1.0 << std::nan("") << 1.0 << 1 << false;
        QTest::newRow("t = 0") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << 0 << false;
    }

    void edges()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, t);
        QFETCH(bool, answered);
        const Operands operands{a, b, c, x, y, t};
        bool quickAnswered = false;
        const QString mismatch = Mismatch(operands, quickAnswered);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QCOMPARE(quickAnswered, answered);
        // Answered or not, the software step as the run takes it.
        double softX = x, softY = y, x87X, x87Y;
        MapStep<SoftExtended>(a, b, c, t, softX, softY);
        X87Step(operands, x87X, x87Y);
        QCOMPARE(Hex(softX), Hex(x87X));
        QCOMPARE(Hex(softY), Hex(x87Y));
    }

    // Random operands over the whole range taken, with b*x next to c and a
    // next to x, and at the ends of the range.
    void randomSteps()
    {
        std::mt19937_64 random(20261216);
        const auto magnitude = [&random](int least, int greatest) { return RandomMagnitude(random, least, greatest); };
        for (int i = 0; i < 1000000; ++i) {
            Operands o{};
            switch (i % 4) {
            case 0:
                o = {magnitude(-250, 250), magnitude(-250, 250), magnitude(-250, 250), magnitude(-250, 250),
                     magnitude(-250, 250), 1};
                break;
            case 1:
                o = {magnitude(-4, 4), magnitude(-4, 4), magnitude(-4, 4), magnitude(-4, 4), magnitude(-4, 4), 1};
                break;
            case 2:
                // b*x within 2^-20 of c, and a next to x: cancellation.
                o.b = magnitude(-4, 4);
                o.x = magnitude(-4, 4);
                o.c = static_cast<double>(static_cast<long double>(o.b) * o.x) *
                      (1 + static_cast<double>(static_cast<std::int64_t>(random() % 2001) - 1000) * 0x1p-30);
                o.a = std::nextafter(o.x, static_cast<double>(random() % 3) - 1);
                o.y = magnitude(-30, 20);
                break;
            default:
                o = {magnitude(240, 250), magnitude(-250, -240), magnitude(-250, 250), magnitude(240, 250),
                     magnitude(-250, -240), 1};
                break;
            }
            o.t = (random() & 1) != 0 ? 1 : -1;
            // And from an s that x differs from by up to 2^-40 of x, which
            // the step may take or decline, but answer only as the x87 does.
            const double s = o.x + o.x * static_cast<double>(static_cast<std::int64_t>(random() % 2049) - 1024) *
                                       0x1p-50;
            for (const std::optional<double> from : {std::optional<double>(), std::optional(s)}) {
                bool answered = false;
                const QString mismatch = Mismatch(o, answered, from);
                if (!mismatch.isEmpty())
                    QFAIL(qPrintable(Describe(o) + QStringLiteral(" from s %1: ").arg(Hex(from.value_or(o.x))) +
                                     mismatch));
            }
        }
    }

    // Constructed steps at the edge of the bound: the product b*x rounds by
    // nearly half a unit in its 64th bit just above a power of two, where
    // that is nearly 2^-64 of it, and c cancels it down to just above 2^-12
    // of it, so that the product's rounding makes up nearly all of the x87's
    // reach. Stepping c a unit at a time moves the exact value across the
    // space between midpoints; the cases kept, by the exact value and the
    // x87's own alone, have the x87's value at 97 % or more of its reach from
    // the exact one, and the exact value within 5 % of that reach from a
    // midpoint. Each is stepped from x and from an s a few units from it, as
    // a loop hands the radicand on. Beyond 1.01 of the reach the step must
    // answer, and rightly; within it, with the x87's value on the other side
    // of the midpoint, it must decline.
    void productRoundingAtTheBound()
    {
        std::mt19937_64 random(12);
        int inside = 0, outside = 0;
        for (int pair = 0; pair < 400 && (inside < 20 || outside < 20); ++pair) {
            double b, x;
            // b*x in [1, 1.03), rounding to 64 bits by 99 % of a half unit or more.
            for (;;) {
                x = 1 + static_cast<double>(random() >> 12) * 0x1p-52;
                b = (1 + static_cast<double>(random() >> 40) * 0x1p-29) / x;
                const double product = b * x;
                const long double error =
                    (static_cast<long double>(b) * x - product) - std::fma(b, x, -product);
                if (product >= 1 && std::fabs(static_cast<double>(error)) >= 0.99 * 0x1p-64)
                    break;
            }
            const double firstC = b * x * (1 - 0x1.04p-12);
            const double root = std::sqrt(b * x - firstC);
            const double y = 8 * root;
            double c = firstC;
            for (int step = 0; step < 3000; ++step, c = std::nextafter(c, 0.0)) {
                const Certainty certainty = CertaintyOf(b, c, 1, x, y, X87Value(b, c, 1, x, y));
                const double x87Reach = X87ErrorInBounds(b, c, 1, x, y);
                if (certainty.deepCancellation || x87Reach < 0.97 || std::fabs(certainty.distanceInBounds - 1) > 0.05)
                    continue;
                const Operands o{0.3, b, c, x, y, 1};
                const bool across = static_cast<double>(X87Value(b, c, 1, x, y)) != static_cast<double>(ExactValue(b, c, 1, x, y).value);
                for (const std::optional<double> s : {std::optional<double>(), std::optional(x + 0x1p-52),
                                                     std::optional(x - 0x1p-51)}) {
                    bool answered = false;
                    const QString mismatch = Mismatch(o, answered, s);
                    const QString where = Describe(o) + QStringLiteral(" from s %1").arg(Hex(s.value_or(x)));
                    if (!mismatch.isEmpty())
                        QFAIL(qPrintable(where + QStringLiteral(": ") + mismatch));
                    if (certainty.distanceInBounds > 1.01) {
                        QVERIFY2(answered, qPrintable(where + QStringLiteral(" declined beyond the reach")));
                        ++outside;
                    } else if (certainty.distanceInBounds < 1 && across) {
                        QVERIFY2(!answered, qPrintable(where));
                        ++inside;
                    }
                }
            }
        }
        qInfo("%d steps beyond the x87's reach answered, %d within it declined", outside, inside);
        QVERIFY(inside >= 20 && outside >= 20);
    }

    // Orbits of the kind the program draws, under each sign function, two
    // ways: a step at a time from x, and as the run steps the software orbit,
    // each quick step handing the next the radicand formed from its sum. Every
    // step is the x87's, and every step declined is one that the exact value
    // puts within the x87's reach of a midpoint, or a deep cancellation, or
    // one whose double is a power of two; every step within that reach is
    // declined, ties first; and beyond 1.01 of it every other step answers,
    // but for a handful of the software orbit's whose x lies too far from the
    // sum its radicand was formed from.
    void orbits_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::addColumn<int>("formula");
        const struct {
            const char* name;
            double a, b, c;
        } orbits[] = {{"start-up", 0.3, 2.4, 1.0}, {"wide", 12.3, 45.6, 7.8}, {"small", 0.1, 0.7, 0.2}};
        for (const auto& orbit : orbits)
            for (const int formula : {1, 2, 3})
                QTest::addRow("%s, formula %d", orbit.name, formula) << orbit.a << orbit.b << orbit.c << formula;
    }

    void orbits()
    {
        QFETCH_GLOBAL(bool, fma);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(int, formula);
        constexpr int Steps = 1000000;
        double x = 1, y = 1;
        const std::vector<OrbitStep> run = SoftwareOrbitSteps(fma, formula, {a, b, c, x, y, 0}, Steps);
        int ties = 0, within = 0, beyond = 0, declined = 0, runDeclined = 0, runFarFromSum = 0;
        for (int step = 0; step < Steps; ++step) {
            const Operands o{a, b, c, x, y, FormulaSign<long double>(formula, b, c, x)};
            const auto where = [&o, step] { return QStringLiteral("step %1, ").arg(step) + Describe(o); };
            bool quickAnswered = false;
            const QString mismatch = Mismatch(o, quickAnswered);
            if (!mismatch.isEmpty())
                QFAIL(qPrintable(where() + QStringLiteral(": ") + mismatch));
            X87Step(o, x, y);
            if (Bits(run[step].x) != Bits(x) || Bits(run[step].y) != Bits(y))
                QFAIL(qPrintable(where() + QStringLiteral(": the software orbit's x, y %1 %2, x87 %3 %4")
                                             .arg(Hex(run[step].x), Hex(run[step].y), Hex(x), Hex(y))));
            declined += !quickAnswered;
            runDeclined += run[step].exact;
            // The x87's value a tie between two doubles: the computed value lies
            // within the bound of it.
            const long double x87Value = X87Value(o.b, o.c, o.t, o.x, o.y);
            ties += OnMidpoint(x87Value);
            const Certainty certainty = CertaintyOf(o.b, o.c, o.t, o.x, o.y, x87Value);
            const bool declinable = certainty.deepCancellation || certainty.nearPowerOfTwo;
            if (certainty.distanceInBounds < 1) {
                ++within;
                if (quickAnswered || !run[step].exact)
                    QFAIL(qPrintable(where() + QStringLiteral(": answered within the x87's reach of a midpoint, "
                                                            "at %1 of it").arg(certainty.distanceInBounds)));
            } else if (certainty.distanceInBounds > 1.01 && !declinable) {
                ++beyond;
                if (!quickAnswered)
                    QFAIL(qPrintable(where() + QStringLiteral(": declined at %1 of the x87's reach from a midpoint")
                                                 .arg(certainty.distanceInBounds)));
                runFarFromSum += run[step].exact;
            }
        }
        qInfo("%d of %d steps declined from x, %d in the software orbit; %d within the x87's reach of a midpoint, "
              "%d of them ties; %d of the software orbit's steps beyond it declined",
              declined, Steps, runDeclined, within, ties, runFarFromSum);
        QVERIFY(ties > 0);
        QVERIFY(beyond > Steps / 2);
        QVERIFY2(runFarFromSum * 10000 <= beyond,
                 qPrintable(QStringLiteral("%1 of %2 steps beyond the reach declined").arg(runFarFromSum).arg(beyond)));
    }

    // The software orbit from starts where the sign of x or of y is at
    // stake, under each sign function: every step the x87's.
    void softwareOrbitStarts_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("x = -0") << -0.0 << 1.25;
        QTest::newRow("x = 0") << 0.0 << 0.8;
        QTest::newRow("x = -0, y = -0") << -0.0 << -0.0;
        QTest::newRow("x subnormal") << -0x1p-1070 << 0.5;
    }

    void softwareOrbitStarts()
    {
        QFETCH_GLOBAL(bool, fma);
        QFETCH(double, x);
        QFETCH(double, y);
        for (const int formula : {1, 2, 3}) {
            constexpr int Steps = 1000;
            double x87X = x, x87Y = y;
            const std::vector<OrbitStep> run = SoftwareOrbitSteps(fma, formula, {0.3, 2.4, 1.0, x, y, 0}, Steps);
            for (int step = 0; step < Steps; ++step) {
                const Operands o{0.3, 2.4, 1.0, x87X, x87Y, FormulaSign<long double>(formula, 2.4, 1.0, x87X)};
                X87Step(o, x87X, x87Y);
                if (Bits(run[step].x) != Bits(x87X) || Bits(run[step].y) != Bits(x87Y))
                    QFAIL(qPrintable(QStringLiteral("formula %1, step %2, ").arg(formula).arg(step) + Describe(o) +
                                     QStringLiteral(": the software orbit's x, y %1 %2, x87 %3 %4")
                                         .arg(Hex(run[step].x), Hex(run[step].y), Hex(x87X), Hex(x87Y))));
            }
        }
    }

    // The software orbit as the run steps it on parameter sets the sliders
    // make, a, b and c from 0 to 100 in steps of 0.1, under each sign
    // function: every step the x87's.
    void sliderOrbits()
    {
        QFETCH_GLOBAL(bool, fma);
        std::mt19937_64 random(20270104);
        const auto slider = [&random] { return static_cast<double>(Extended(static_cast<int>(random() % 1001)) / 10); };
        for (int set = 0; set < 200; ++set) {
            const double a = slider(), b = slider(), c = slider();
            for (const int formula : {1, 2, 3}) {
                constexpr int Steps = 5000;
                double x = 1, y = 1;
                const std::vector<OrbitStep> run = SoftwareOrbitSteps(fma, formula, {a, b, c, x, y, 0}, Steps);
                for (int step = 0; step < Steps; ++step) {
                    const Operands o{a, b, c, x, y, FormulaSign<long double>(formula, b, c, x)};
                    X87Step(o, x, y);
                    if (Bits(run[step].x) != Bits(x) || Bits(run[step].y) != Bits(y))
                        QFAIL(qPrintable(QStringLiteral("step %1, ").arg(step) + Describe(o) +
                                         QStringLiteral(": the software orbit's x, y %1 %2, x87 %3 %4")
                                             .arg(Hex(run[step].x), Hex(run[step].y), Hex(x), Hex(y))));
                }
            }
        }
    }

    // The point's rounding on the hardware, where it takes the product, and
    // the software type's with its exact rounding behind it.
    void offsets_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one") << 1.0 << 2.5 << true;
        QTest::newRow("tie to even, down") << 0.5 << 5.0 << true;
        QTest::newRow("tie to even, up") << 0.5 << -7.0 << true;
        QTest::newRow("just below a half") << 1.0 << std::nextafter(0.5, 0.0) << true;
        QTest::newRow("a half") << 1.0 << 0.5 << false;
        QTest::newRow("far below a half") << 0.01 << 0x1p-511 << true;
        // 0.1 * 25 is 2.5 as a double but above it exactly, and so in extended.
        QTest::newRow("a half-integer as a double only") << 0.1 << 25.0 << true;
        QTest::newRow("a half-integer as a double only, negative") << 0.1 << -25.0 << true;
        QTest::newRow("2^51 - 1") << 1.0 << 0x1.ffffffffffffcp50 << true;
        QTest::newRow("2^51 - 1/2") << 1.0 << 0x1.ffffffffffffep50 << false;
        QTest::newRow("2^51 - 1/4, whose biased sum rounds to 2^53") << 1.0 << 0x1.fffffffffffffp50 << false;
        QTest::newRow("2^51") << 1.0 << 0x1p51 << false;
        QTest::newRow("-2^51") << 1.0 << -0x1p51 << true;
        QTest::newRow("-2^51 - 1/2") << 1.0 << -0x1.0000000000001p51 << false;
        QTest::newRow("-2^51 - 1") << 1.0 << -0x1.0000000000002p51 << false;
        QTest::newRow("just below 2^63") << 1.0 << 0x1.fffffffffffffp62 << false;
        QTest::newRow("2^63") << 1.0 << 0x1p63 << false;
        QTest::newRow("-2^63") << 1.0 << -0x1p63 << false;
        QTest::newRow("far out") << 10.0 << 0x1.fffffffffffffp511 << false;
        QTest::newRow("zoom 0") << 0.0 << 3.0 << true;
        QTest::newRow("v = -0") << 2.0 << -0.0 << true;
        QTest::newRow("v infinite") << 2.0 << -HUGE_VAL << false;
    }

    void offsets()
    {
        QFETCH(double, zoom);
        QFETCH(double, v);
        QFETCH(bool, accepted);
        std::int64_t x87Offset = 0;
        const bool x87Valid = TryRoundToInt64(static_cast<long double>(zoom) * v, x87Offset);
        std::int64_t quickOffset = 0;
        QCOMPARE(QuickStep::ScaledOffset(zoom, v, quickOffset), accepted);
        if (accepted) {
            QVERIFY(x87Valid);
            QCOMPARE(quickOffset, x87Offset);
        }
        std::int64_t softOffset = 0;
        QCOMPARE(ScaledOffset<SoftExtended>(zoom, v, softOffset), x87Valid);
        if (x87Valid)
            QCOMPARE(softOffset, x87Offset);
    }

    // The sign of b*x - c, where the two sides meet.
    void signs_data()
    {
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("c");
        QTest::addColumn<bool>("answered");
        const double third = 1.0 / 2.4;
        QTest::newRow("b*x far above c") << 2.4 << 1.0 << 1.0 << true;
        QTest::newRow("b*x far below c") << 2.4 << -1.0 << 1.0 << true;
        QTest::newRow("b*x just below c") << 2.4 << std::nextafter(third, 0.0) << 1.0 << false;
        QTest::newRow("b*x about c") << 2.4 << third << 1.0 << false;
        QTest::newRow("b*x just above c") << 2.4 << std::nextafter(third, 1.0) << 1.0 << false;
        QTest::newRow("b*x = c") << 0.5 << 2.0 << 1.0 << false;
        QTest::newRow("b = 0") << 0.0 << 1.0 << 0.1 << true;
        QTest::newRow("c = 0") << 2.4 << -3.0 << 0.0 << true;
        QTest::newRow("x = -0, c = 0") << 2.4 << -0.0 << 0.0 << false;
        QTest::newRow("x subnormal") << 2.4 << 0x1p-1070 << 0.0 << false;
        QTest::newRow("x infinite") << 2.4 << -HUGE_VAL << 1.0 << false;
        QTest::newRow("x NaN") << 2.4 << std::nan("") << 1.0 << false;
    }

    void signs()
    {
        QFETCH(double, b);
        QFETCH(double, x);
        QFETCH(double, c);
        QFETCH(bool, answered);
        bool negative = false;
        QCOMPARE(QuickStep::BXMinusCNegative(b, x, c, negative), answered);
        const int x87Sign = SignOf(BXMinusC<long double>(b, x, c));
        if (answered)
            QCOMPARE(negative ? -1 : 1, x87Sign);
        QCOMPARE(SignOfBXMinusC<SoftExtended>(b, x, c), x87Sign);
    }
};

QTEST_APPLESS_MAIN(TestQuickStep)
#include "tst_quickstep.moc"
