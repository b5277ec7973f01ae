/*
 * Holds the fused step, which works on integer significands with exponents, to the results of the
 * x87 and of the general software type. Product, difference, root and the final x and y are each
 * compared with long double arithmetic, so that a failure names the first stage that went wrong.
 * Outside its range the fused step must decline and leave x and y alone. Hand-picked rows cover
 * range ends, cancellation and ties; constructed radicands and seeded random operands add many
 * more.
 */
#include <QTest>

#include <bit>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Extended.h"
#include "FusedStep.h"
#include "OrbitModel.h"
#include "StepOperands.h"
#include "X87Extended.h"

// The fused step against the x87 itself: every intermediate the step rounds,
// at the edges of the range it takes and on random operands inside it.
namespace {

using FusedStep::Value;

// A 64-bit significand fits the x87's mantissa and ldexp changes the exponent alone, so the
// conversion adds no rounding of its own.
long double LongDouble(const Value& value)
{
    const long double magnitude = std::ldexp(static_cast<long double>(value.significand), value.exponent);
    return value.negative != 0 ? -magnitude : magnitude;
}

// Hexadecimal shows every bit, so comparing two of these strings is an exact comparison that also
// tells -0 from 0.
QString Hex(long double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%La", value);
    return QString::fromLatin1(text);
}

// The first intermediate in which the fused step and the x87 differ, or nothing.
QString StepMismatch(const Operands& o)
{
    // Casting one factor makes the whole product extended; b * x in double would already have been
    // rounded to 53 bits.
    const long double product = static_cast<long double>(o.b) * o.x;
    const long double difference = product - o.c;
    const long double root = Sqrt(Abs(difference));
    // x and y are rounded twice, to extended and then to double, and both come from the old x. The
    // fused step has to reproduce that double rounding.
    const auto x87X = static_cast<double>(o.y - o.t * root);
    const auto x87Y = static_cast<double>(static_cast<long double>(o.a) - o.x);

    const Value fusedProduct = FusedStep::Product(FusedStep::Unpack(o.b), FusedStep::Unpack(o.x));
    const Value fusedDifference = FusedStep::Sum(fusedProduct, FusedStep::Negated(FusedStep::Unpack(o.c)));
    const Value fusedRoot = FusedStep::Root(fusedDifference);
    double x = o.x;
    double y = o.y;
    if (!FusedStep::MapStep(o.a, o.b, o.c, o.t, x, y))
        return QStringLiteral("declined");
    if (LongDouble(fusedProduct) != product)
        return QStringLiteral("b*x %1, x87 %2").arg(Hex(LongDouble(fusedProduct)), Hex(product));
    if (LongDouble(fusedDifference) != difference)
        return QStringLiteral("b*x - c %1, x87 %2").arg(Hex(LongDouble(fusedDifference)), Hex(difference));
    if (LongDouble(fusedRoot) != root)
        return QStringLiteral("root %1, x87 %2").arg(Hex(LongDouble(fusedRoot)), Hex(root));
    // The final values are compared by bits, which, unlike the value comparisons before, also tell
    // 0 from -0.
    if (Bits(x) != Bits(x87X) || Bits(y) != Bits(x87Y))
        return QStringLiteral("x, y %1 %2, x87 %3 %4").arg(Hex(x), Hex(y), Hex(x87X), Hex(x87Y));
    return {};
}

// The general software type where the fused step declines.
QString FallbackMismatch(const Operands& o)
{
    double x = o.x, y = o.y, softX = o.x, softY = o.y;
    MapStep<long double>(o.a, o.b, o.c, o.t, x, y);
    MapStep<SoftExtended>(o.a, o.b, o.c, o.t, softX, softY);
    if (Bits(x) != Bits(softX) || Bits(y) != Bits(softY))
        return QStringLiteral("x, y %1 %2, x87 %3 %4").arg(Hex(softX), Hex(softY), Hex(x), Hex(y));
    return {};
}

// The ends of the range the step takes: 2^512 and the double just below 2^-511 are declined.
// Products of two such operands lie between 2^-1022 and 2^1024.
constexpr double Largest = 0x1.fffffffffffffp511;
constexpr double Smallest = 0x1p-511;

using Wide = unsigned __int128;

// A radicand significand whose root lies next to a half or to an integer:
// the significand s of the radicand s * 2^shift, for shift 64 or 63, with
// target^2 = s * 2^(shift + 2 * halves) + e. For halves the root is then
// target/2 - e/(4 target), for an odd target next to a half; otherwise
// target - e/(2 target). Zero where no such target lies in range.
struct NearRadicand {
    std::uint64_t significand;
    Wide target;
    // Positive when the root lies below that point, negative when above. With e = 1 and a halves
    // target of at least 2^64 it is at most 2^-66.
    double distance;  // of the root from target/2 or target, in units of its last place
};

// The solutions n of n^2 = e modulo 2^bits, for e = 1 modulo 8, lifted a bit at a time.
std::vector<Wide> SquareRootsModulo(Wide e, int bits)
{
    const Wide mask = (Wide(1) << bits) - 1;
    // n^2 = e holds modulo 2^bit at the start of each pass; n = 1 serves for bit 3 since e = 1
    // modulo 8. If that bit of n^2 - e is set, adding 2^(bit-1) to the odd n clears it and leaves
    // the lower ones. For e = 9, 1 - 9 = -8 has bit 3 set, n becomes 5, and 25 - 9 = 16 is zero
    // modulo 16.
    Wide n = 1;
    for (int bit = 3; bit < bits; ++bit)
        if ((((n * n - e) & mask) >> bit) & 1)
            n += Wide(1) << (bit - 1);
    // An odd square has four roots modulo a power of two from 8 up: n, -n and each of them plus
    // half the modulus.
    const Wide half = Wide(1) << (bits - 1);
    return {n & mask, (0 - n) & mask, (n + half) & mask, (half - n) & mask};
}

// Turns each modular root that has the size of a 64-bit root into the radicand it belongs to. The
// result holds up to four entries and may be empty; e must be 1 modulo 8.
std::vector<NearRadicand> NearRadicands(int shift, bool halves, std::int64_t e)
{
    const int bits = shift + (halves ? 2 : 0);
    std::vector<NearRadicand> found;
    for (const Wide target : SquareRootsModulo(static_cast<Wide>(e), bits)) {
        // The root must lie from 2^63 up to 2^64; for halves the target is twice the root, hence
        // one bit more.
        if (halves ? (target >> 64) != 1 : (target >> 63) != 1)
            continue;
        // s * 2^bits = target^2 - e; for an odd target 2r + 1 next to a half
        // that is 4 (r^2 + r + (1 - e)/4), which stays within 128 bits.
        const Wide base = halves ? (target >> 1) * (target >> 1) + (target >> 1) : target * target;
        const Wide offset = halves ? static_cast<Wide>((1 - e) / 4) : static_cast<Wide>(-e);
        // The sum is modulo 2^128, so a negative offset subtracts. For halves, e = 9 gives (1 - 9)
        // / 4 = -2, without remainder because e is 1 modulo 8.
        const Wide scaled = base + offset;
        const bool added = halves ? e < 1 : e < 0;
        // A sum that moved the wrong way has wrapped past an end of the 128 bits and stands for no
        // radicand.
        if (added ? scaled < base : scaled > base)
            continue;
        // Either way this shifts by shift bits, since for halves the factor 4 is already divided
        // out. The bits dropped are zero because target^2 = e modulo 2^bits.
        const Wide significand = scaled >> (halves ? bits - 2 : bits);
        // Bit 63 must be the top one: a smaller quotient isn't normalised and a larger one doesn't
        // fit 64 bits.
        if ((significand >> 63) != 1)
            continue;
        const double t = static_cast<double>(target);
        found.push_back({static_cast<std::uint64_t>(significand), target,
                         static_cast<double>(e) / (halves ? 4 * t : 2 * t)});
    }
    return found;
}

// The significand times 2^exponent as a software extended value, built exactly.
SoftExtended SoftValue(std::uint64_t significand, int exponent)
{
    // A significand with its top bit set doesn't fit a signed 64-bit integer, so it goes in as two
    // 32-bit halves; subtracting the negated low half adds it. The sum has at most 64 bits and is
    // exact.
    const SoftExtended high = SoftExtended(static_cast<std::int64_t>(significand >> 32)) * 0x1p32;
    return (high - SoftExtended(-static_cast<std::int64_t>(significand & 0xFFFFFFFF))) * std::ldexp(1.0, exponent);
}

}

class TestFusedStep : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test row. With a lower precision set in the x87 control word, the reference
    // values themselves would be rounded too coarsely.
    void init() { EnsureExtendedPrecision(); }

    void edges_data()
    {
        AddStepColumns("accepted");
        const double third = 1.0 / 2.4;
        QTest::newRow("start-up") << 0.3 << 2.4 << 1.0 << 1.0 << 1.0 << 1 << true;
        // b*x within an ulp or two of c: the difference cancels all but a few bits.
        QTest::newRow("cancellation") << 0.3 << 2.4 << 1.0 << third << 0.7 << 1 << true;
        QTest::newRow("cancellation, next x") << 0.3 << 2.4 << 1.0 << std::nextafter(third, 1.0) << 0.7 << -1 << true;
        QTest::newRow("cancellation, previous x") << 0.3 << 2.4 << 1.0 << std::nextafter(third, 0.0) << 0.7 << 1 << true;
        QTest::newRow("zero radicand") << 0.3 << 0.5 << 1.0 << 2.0 << 0.7 << 1 << true;
        QTest::newRow("zero radicand, t = -1") << 0.3 << 0.5 << 1.0 << 2.0 << -0.7 << -1 << true;
        // The root of 0.5 * 1 - 0.25 is 0.5, and y - 0.5 is 0: the new x is a zero whose sign has
        // to match too.
        QTest::newRow("x = y - root exactly") << 0.3 << 0.5 << 0.25 << 1.0 << 0.5 << 1 << true;
        QTest::newRow("a = x") << 1.5 << 2.4 << 1.0 << 1.5 << 1.0 << 1 << true;
        // 1 - (2^-54 + 2^-66) rounds to extended on the midpoint 1 - 2^-54, and
        // from there to 1: once rounded, it is 1 - 2^-53.
        QTest::newRow("a - x rounded twice") << 1.0 << 2.4 << 1.0 << 0x1.001p-54 << 1.0 << 1 << true;
        // 1 - (2^-54 + 2^-65) lies halfway between two extended values, and
        // the even one is that midpoint: the threshold itself is near it.
        QTest::newRow("a - x rounded twice, at the threshold") << 1.0 << 2.4 << 1.0 << 0x1.002p-54 << 1.0 << 1 << true;
        QTest::newRow("a - x rounded twice, negative") << -1.0 << 2.4 << 1.0 << -0x1.001p-54 << 1.0 << 1 << true;
        QTest::newRow("largest") << Largest << Largest << Largest << Largest << -Largest << 1 << true;
        QTest::newRow("largest, b*x far above c") << 0.3 << Largest << 0.1 << Largest << 1.0 << -1 << true;
        QTest::newRow("smallest") << Smallest << Smallest << Smallest << Smallest << -Smallest << 1 << true;
        QTest::newRow("smallest and largest") << Smallest << Smallest << Largest << Largest << Smallest << -1 << true;
        // From here on the step must be declined: an operand is 2^512 or more in magnitude, less
        // than 2^-511, zero, infinite or NaN, or t is neither 1 nor -1.
        QTest::newRow("x just past the largest") << 0.3 << 2.4 << 1.0 << 0x1p512 << 1.0 << 1 << false;
        QTest::newRow("x just below the smallest") << 0.3 << 2.4 << 1.0 << std::nextafter(Smallest, 0.0) << 1.0 << 1 << false;
        QTest::newRow("y just past the largest") << 0.3 << 2.4 << 1.0 << 1.0 << -0x1p512 << 1 << false;
        QTest::newRow("x = -0") << 0.3 << 2.4 << 1.0 << -0.0 << 1.0 << 1 << false;
        QTest::newRow("b = 0 and c = 0") << 0.3 << 0.0 << 0.0 << 0.5 << 0.25 << 1 << false;
        QTest::newRow("a = 0") << 0.0 << 2.4 << 1.0 << 1.0 << 1.0 << 1 << false;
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
        QFETCH(bool, accepted);
        const Operands operands{a, b, c, x, y, t};
        if (accepted) {
            const QString mismatch = StepMismatch(operands);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        } else {
            // A declined step has to leave x and y as they were, since the general type then takes
            // the same step from them. Comparing bits makes this hold for the NaN and -0 rows as
            // well.
            double unchangedX = x, unchangedY = y;
            QVERIFY(!FusedStep::MapStep(a, b, c, t, unchangedX, unchangedY));
            QCOMPARE(Bits(unchangedX), Bits(x));
            QCOMPARE(Bits(unchangedY), Bits(y));
        }
        const QString mismatch = FallbackMismatch(operands);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Sums whose rounding hangs on bits shifted out below the guard bits.
    void sums_data()
    {
        QTest::addColumn<quint64>("leftSignificand");
        QTest::addColumn<int>("leftExponent");
        QTest::addColumn<quint64>("rightSignificand");
        QTest::addColumn<int>("rightExponent");
        QTest::addColumn<uint>("rightNegative");
        const quint64 top = FusedStep::TopBit;
        // At exponent -63 the top bit alone is 1. Below 1 extended values are 2^-64 apart, so
        // subtracting 2^-65 is a tie that would go to the even 1; the further 2^-128 makes it 1 -
        // 2^-64 instead.
        QTest::newRow("1 - (2^-65 + 2^-128): a tie but for the sticky bit") << top << -63 << (top | 1) << -128 << 1u;
        QTest::newRow("1 + (2^-64 + 2^-127)") << top << -63 << (top | 1) << -127 << 0u;
        QTest::newRow("far apart") << top << -63 << quint64(UINT64_MAX) << -400 << 1u;
        QTest::newRow("same exponent, negative total") << (top | 5) << -63 << (top | 9) << -63 << 1u;
        QTest::newRow("cancelled to zero") << (top | 5) << -63 << (top | 5) << -63 << 1u;
        QTest::newRow("one bit left") << (top | 5) << -63 << (top | 4) << -63 << 1u;
    }

    void sums()
    {
        QFETCH(quint64, leftSignificand);
        QFETCH(int, leftExponent);
        QFETCH(quint64, rightSignificand);
        QFETCH(int, rightExponent);
        QFETCH(uint, rightNegative);
        const Value left{leftSignificand, leftExponent, 0};
        const Value right{rightSignificand, rightExponent, rightNegative};
        QCOMPARE(Hex(LongDouble(FusedStep::Sum(left, right))), Hex(LongDouble(left) + LongDouble(right)));
    }

    // Radicands whose roots lie at a half or next to one, at the top of the
    // range and at perfect squares, with odd and even exponents.
    void roots_data()
    {
        QTest::addColumn<quint64>("significand");
        QTest::addColumn<int>("exponent");
        QTest::newRow("all ones, even") << quint64(UINT64_MAX) << -64;
        QTest::newRow("all ones, odd") << quint64(UINT64_MAX) << -63;
        QTest::newRow("top bit, even") << quint64(FusedStep::TopBit) << -64;
        QTest::newRow("top bit, odd") << quint64(FusedStep::TopBit) << -63;
        QTest::newRow("2^64 - 2, even") << quint64(UINT64_MAX - 1) << 0;
        QTest::newRow("square of 2^32 - 1") << quint64(0xFFFFFFFE00000001) << -64;
        for (const int shift : {64, 63}) {
            for (const bool halves : {true, false}) {
                for (const std::int64_t e : {1, -7, 9, -15}) {
                    for (const NearRadicand& near : NearRadicands(shift, halves, e)) {
                        const QString name = QStringLiteral("%1 2^%2 from %3, e %4, shift %5, %6")
                                                 .arg(near.distance < 0 ? "above" : "below")
                                                 .arg(std::log2(std::fabs(near.distance)), 0, 'f', 1)
                                                 .arg(halves ? "a half" : "an integer")
                                                 .arg(e)
                                                 .arg(shift)
                                                 .arg(Hex(static_cast<long double>(near.significand)));
                        QTest::newRow(qPrintable(name)) << quint64(near.significand) << shift - 128;
                    }
                }
            }
        }
    }

    void roots()
    {
        QFETCH(quint64, significand);
        QFETCH(int, exponent);
        const Value radicand{significand, exponent, 0};
        const long double root = Sqrt(LongDouble(radicand));
        QCOMPARE(Hex(LongDouble(FusedStep::Root(radicand))), Hex(root));
        const SoftExtended soft = Sqrt(SoftValue(significand, exponent));
        // The encoding holds a biased exponent and a significand with 63 bits below the leading
        // one, so both 16383 and 63 come off: 1 is stored as 2^63 with 16383, giving 2^63 * 2^-63.
        // The root isn't negative, so no sign bit disturbs the exponent.
        QCOMPARE(Hex(std::ldexp(static_cast<long double>(soft.X87Encoding().significand),
                                soft.X87Encoding().signExponent - 16383 - 63)),
                 Hex(root));
    }

    // Roots within 2^-70 to 2^-26 of a half or of an integer, and the roots
    // of perfect squares, against the x87. Every root within 2^-31 of a half
    // is one the estimate must leave undecided, and those reach the exact
    // integer root.
    void rootsNearIntegersAndHalves()
    {
        std::mt19937_64 random(20261216);
        int mustBeUndecided = 0;
        int cases = 0;
        QString failure;
        // Keeps the first failure and goes on, so that the counts cover the whole run. nearHalf
        // says that the estimate must leave this root undecided.
        const auto check = [&](std::uint64_t significand, int exponent, bool nearHalf) {
            const Value radicand{significand, exponent, 0};
            const long double root = Sqrt(LongDouble(radicand));
            // Makes exponent - shift even, so that half of it is a whole exponent for the root:
            // -65 takes 63 and -64 takes 64, and both come to -128.
            const int shift = 64 - (exponent & 1);
            const FusedStep::RootEstimate estimate = FusedStep::EstimatedRoot(Wide(significand) << shift);
            ++cases;
            mustBeUndecided += nearHalf;
            if (nearHalf && !estimate.undecided && failure.isEmpty())
                failure = QStringLiteral("the root of %1 next to a half was decided").arg(Hex(LongDouble(radicand)));
            const SoftExtended soft = Sqrt(SoftValue(significand, exponent));
            const long double softRoot = std::ldexp(static_cast<long double>(soft.X87Encoding().significand),
                                                    soft.X87Encoding().signExponent - 16383 - 63);
            if ((LongDouble(FusedStep::Root(radicand)) != root || softRoot != root) && failure.isEmpty())
                failure = QStringLiteral("root of %1: fused %2, software %3, x87 %4")
                              .arg(Hex(LongDouble(radicand)), Hex(LongDouble(FusedStep::Root(radicand))),
                                   Hex(softRoot), Hex(root));
        };
        for (int i = 0; i < 40000; ++i) {
            const int shift = 63 + (i & 1);
            const bool halves = (i & 2) != 0;
            // e = 1 modulo 8, of either sign, its magnitude spread over 2^0 to 2^40.
            const auto k = static_cast<std::int64_t>(random() >> (64 - 1 - random() % 38)) * ((random() & 1) ? -1 : 1);
            // k has up to 38 random bits, each length about equally likely, so tiny distances come
            // up as often as larger ones.
            for (const NearRadicand& near : NearRadicands(shift, halves, 8 * k + 1)) {
                // Lowering the exponent by 0, 2 or 4 divides the root by 1, 2 or 4 and keeps the
                // parity, so the shift and the distance stay those the radicand was built for.
                const int exponent = shift - 128 - 2 * static_cast<int>(random() % 3);
                check(near.significand, exponent, halves && std::fabs(near.distance) < 0x1p-31);
            }
        }
        // Perfect squares u^2 * 2^64 and 2u^2 * 2^63, with the root u * 2^32.
        constexpr std::uint64_t RootOfHalf = 0xB504F334;  // just above 2^31.5
        for (int i = 0; i < 20000; ++i) {
            if ((i & 1) != 0) {
                // From 2^31.5 up, u^2 has its top bit at 63 and is a normalised significand. Below
                // that, the other branch doubles the square to reach 2^63, and the odd exponent
                // makes up for the factor.
                const std::uint64_t u = RootOfHalf + random() % ((std::uint64_t(1) << 32) - RootOfHalf);
                check(u * u, -64, false);
            } else {
                const std::uint64_t u = (std::uint64_t(1) << 31) + random() % (RootOfHalf - (std::uint64_t(1) << 31));
                check(2 * u * u, -63, false);
            }
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        qInfo("%d roots, %d next to a half and undecided", cases, mustBeUndecided);
        // Without this floor the test could pass while hardly reaching the undecided roots.
        QVERIFY(mustBeUndecided > 5000);
    }

    void offsets_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one") << 1.0 << 2.5 << true;
        // 2.5 goes to 2 and, in the row below, -3.5 to -4.
        QTest::newRow("tie to even, down") << 0.5 << 5.0 << true;
        QTest::newRow("tie to even, up") << 0.5 << -7.0 << true;
        QTest::newRow("just below a half") << 1.0 << std::nextafter(0.5, 0.0) << true;
        QTest::newRow("a half") << 1.0 << 0.5 << false;
        QTest::newRow("far below a half") << 0.01 << Smallest << true;
        // 0.1 * 25 is 2.5 as a double but above it exactly, and so in extended.
        QTest::newRow("a half-integer as a double only") << 0.1 << 25.0 << true;
        QTest::newRow("a half-integer as a double only, negative") << 0.1 << -25.0 << true;
        QTest::newRow("just below 2^51") << 1.0 << 0x1.fffffffffffffp50 << true;
        // From 2^51 on the fused path declines, whether or not the offset fits: 2^51, the double
        // below 2^63 and -2^63 are all within int64, while 2^63 is not.
        QTest::newRow("2^51") << 1.0 << 0x1p51 << false;
        QTest::newRow("just below 2^63") << 1.0 << 0x1.fffffffffffffp62 << false;
        QTest::newRow("2^63") << 1.0 << 0x1p63 << false;
        QTest::newRow("-2^63") << 1.0 << -0x1p63 << false;
        QTest::newRow("far out") << 10.0 << Largest << false;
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
        // The product has to be extended. As a double 0.1 * 25 would be 2.5 and tie to 2; in
        // extended it stays just above 2.5 and rounds to 3.
        const bool x87Valid = TryRoundToInt64(static_cast<long double>(zoom) * v, x87Offset);
        std::int64_t fusedOffset = 0;
        QCOMPARE(FusedStep::ScaledOffset(zoom, v, fusedOffset), accepted);
        if (accepted) {
            QVERIFY(x87Valid);
            QCOMPARE(fusedOffset, x87Offset);
        }
        std::int64_t softOffset = 0;
        // Unlike the fused path, the general one may not decline a valid offset, so its result
        // must equal x87Valid itself.
        QCOMPARE(ScaledOffset<SoftExtended>(zoom, v, softOffset), x87Valid);
        if (x87Valid)
            QCOMPARE(softOffset, x87Offset);
    }

    // The signs of x - c and b*x - c where the two sides meet.
    void signs_data()
    {
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("c");
        const double third = 1.0 / 2.4;
        QTest::newRow("b*x just below c") << 2.4 << std::nextafter(third, 0.0) << 1.0;
        QTest::newRow("b*x about c") << 2.4 << third << 1.0;
        QTest::newRow("b*x just above c") << 2.4 << std::nextafter(third, 1.0) << 1.0;
        QTest::newRow("b*x = c") << 0.5 << 2.0 << 1.0;
        QTest::newRow("x = c") << 2.4 << 1.0 << 1.0;
        QTest::newRow("x = -0, c = 0") << 2.4 << -0.0 << 0.0;
        QTest::newRow("b = 0") << 0.0 << 1.0 << 0.1;
        QTest::newRow("x infinite") << 2.4 << -HUGE_VAL << 1.0;
        QTest::newRow("x NaN") << 2.4 << std::nan("") << 1.0;
    }

    void signs()
    {
        QFETCH(double, b);
        QFETCH(double, x);
        QFETCH(double, c);
        // The software type must give the sign of the x87 difference, for infinite and NaN x too.
        QCOMPARE(SignOfXMinusC<SoftExtended>(x, c), SignOf(XMinusC<long double>(x, c)));
        QCOMPARE(SignOfBXMinusC<SoftExtended>(b, x, c), SignOf(BXMinusC<long double>(b, x, c)));
    }

    // Random operands over the whole range taken, near one another so that
    // differences cancel, and near its ends.
    void randomSteps()
    {
        std::mt19937_64 random(1216);
        const auto magnitude = [&random](int least, int greatest) { return RandomMagnitude(random, least, greatest); };
        for (int i = 0; i < 1000000; ++i) {
            const int kind = i % 4;
            Operands o{};
            if (kind == 0) {
                o = {magnitude(-511, 511), magnitude(-511, 511), magnitude(-511, 511), magnitude(-511, 511),
                     magnitude(-511, 511), 1};
            } else if (kind == 1) {
                o = {magnitude(-4, 4), magnitude(-4, 4), magnitude(-4, 4), magnitude(-4, 4), magnitude(-4, 4), 1};
            } else if (kind == 2) {
                // b*x next to c, and a next to x: cancellation.
                o.b = magnitude(-4, 4);
                o.x = magnitude(-4, 4);
                // c is b*x rounded to double and scaled by up to four steps of 2^-52 either way,
                // so that the difference cancels nearly to nothing.
                o.c = static_cast<double>(static_cast<long double>(o.b) * o.x) *
                      (1 + static_cast<double>(static_cast<int>(random() % 9) - 4) * 0x1p-52);
                // nextafter's second argument is a goal, not a direction: a is the neighbour of x
                // on the way to -1, 0 or 1, or x itself where x is that goal.
                o.a = std::nextafter(o.x, static_cast<double>(random() % 3) - 1);
                o.y = magnitude(-30, 4);
            } else {
                o = {magnitude(500, 511), magnitude(-511, -500), magnitude(-511, 511), magnitude(500, 511),
                     magnitude(-511, -500), 1};
            }
            o.t = (random() & 1) != 0 ? 1 : -1;
            // StepMismatch reports a declined step as a failure, so operands whose c falls outside
            // the range are left out first.
            if (!FusedStep::Accepted(o.c))
                continue;
            const QString mismatch = StepMismatch(o);
            if (!mismatch.isEmpty())
                QFAIL(qPrintable(QStringLiteral("a %1 b %2 c %3 x %4 y %5 t %6: ")
                                     .arg(Hex(o.a), Hex(o.b), Hex(o.c), Hex(o.x), Hex(o.y)).arg(o.t) + mismatch));
            std::int64_t fused = 0, x87 = 0;
            // Zoom runs from 0 to 10 in hundredths. Dividing a half-integer by it brings the
            // product back onto a tie or right beside one; a zoom of 0 divides by 1 instead.
            const double zoom = static_cast<double>(random() % 1001) / 100;
            // Every other one next to a half-integer once multiplied.
            const double v = (i & 1) != 0 ? magnitude(-10, 70)
                                          : (static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) + 0.5) /
                                                (zoom == 0 ? 1 : zoom);
            const bool x87Valid = TryRoundToInt64(static_cast<long double>(zoom) * v, x87);
            // Declining is allowed here; what fails is an offset accepted though invalid or
            // different.
            if (FusedStep::ScaledOffset(zoom, v, fused) && (!x87Valid || fused != x87))
                QFAIL(qPrintable(QStringLiteral("offset of %1 at zoom %2: %3, x87 %4")
                                     .arg(Hex(v), Hex(zoom)).arg(fused).arg(x87)));
        }
    }
};

QTEST_APPLESS_MAIN(TestFusedStep)
#include "tst_fusedstep.moc"
