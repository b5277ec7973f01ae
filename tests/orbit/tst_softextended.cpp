/*
 * Runs the same double operands through long double and SoftExtended and fails on the first
 * difference, with long double as the reference. Evaluate performs one operation in either type,
 * Outcome captures what the result shows, and Mismatch turns a difference into text, so an empty
 * string means success throughout. Operands come from hand-picked rows, from a seeded generator,
 * and from radicands constructed so that their roots are hard to round. The last test iterates the
 * map in both types side by side, each feeding on its own previous point, so a wrong bit cannot be
 * hidden by starting afresh.
 */
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Extended.h"
#include "FormulaSign.h"
#include "OrbitModel.h"
#include "SoftExtended.h"
#include "X87Extended.h"

// The software extended type against the x87 itself: every result, all 80 bits
// of it, its rounding to double and to a 64-bit integer.
enum class Operation { Product, Difference, Quotient, Root, AbsoluteRoot };
// Lets Qt Test store an Operation in a data column and fetch it back. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Operation)

namespace {

using Encoding = SoftExtended::Encoding;

// Copies the significand and the sign with exponent separately, because a long double occupies
// more bytes than its ten value bytes and the padding behind them has no defined content.
// Comparing whole objects could report differences that are not there.
Encoding EncodingOf(long double value)
{
    Encoding encoding{};
    std::memcpy(&encoding.significand, &value, sizeof encoding.significand);
    std::memcpy(&encoding.signExponent, reinterpret_cast<const char*>(&value) + 8, sizeof encoding.signExponent);
    return encoding;
}

Encoding EncodingOf(const SoftExtended& value)
{
    return value.X87Encoding();
}

// Comparing patterns instead of values tells -0 from +0 and lets a NaN equal itself, neither of
// which == on doubles would do.
std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

QString Describe(const Encoding& encoding)
{
    return QStringLiteral("%1:%2").arg(encoding.signExponent, 4, 16, QLatin1Char('0')).arg(encoding.significand, 16, 16, QLatin1Char('0'));
}

// Converting only the first operand is enough to make the operation run in Real, since b and c
// then enter as doubles into a Real expression. c matters to the two roots alone; the other
// operations ignore it.
template <typename Real>
Real Evaluate(Operation operation, double a, double b, double c)
{
    switch (operation) {
    case Operation::Product:
        return Real(a) * b;
    case Operation::Difference:
        return Real(a) - b;
    case Operation::Quotient:
        return Real(a) / b;
    case Operation::Root:
        return Sqrt(Real(a) * b - c);
    // Leaves the switch so that the function ends in a return for whatever value it is given.
    case Operation::AbsoluteRoot:
        break;
    }
    return Sqrt(Abs(Real(a) * b - c));
}

// Everything one result shows; empty where both types agree.
template <typename Real>
struct Outcome {
    // The members are initialised in declaration order, and valid is set in the body because the
    // same call also fills rounded. When valid is false, rounded must not be relied on.
    explicit Outcome(const Real& value) : encoding(EncodingOf(value)), asDouble(Bits(static_cast<double>(value)))
    {
        valid = TryRoundToInt64(value, rounded);
    }
    Encoding encoding;
    std::uint64_t asDouble;
    bool valid;
    std::int64_t rounded;
};

// The encoding is checked first because the double and the integer both derive from it. A message
// about one of those therefore means that the arithmetic agreed and the conversion did not.
QString Mismatch(const Outcome<long double>& hardware, const Outcome<SoftExtended>& software)
{
    if (!(hardware.encoding == software.encoding))
        return QStringLiteral("extended %1, software %2").arg(Describe(hardware.encoding), Describe(software.encoding));
    if (hardware.asDouble != software.asDouble)
        return QStringLiteral("double %1, software %2").arg(hardware.asDouble, 0, 16).arg(software.asDouble, 0, 16);
    // The rounded integers are compared only if both sides produced one; two refusals count as
    // agreement.
    if (hardware.valid != software.valid || (hardware.valid && hardware.rounded != software.rounded))
        return QStringLiteral("integer %1 (%2), software %3 (%4)")
            .arg(hardware.rounded).arg(hardware.valid).arg(software.rounded).arg(software.valid);
    return {};
}

// The operands are printed as hexadecimal bit patterns, so a failing case can be rebuilt exactly
// with FromBits, including the payload of a NaN.
QString Compare(Operation operation, double a, double b, double c)
{
    const QString mismatch = Mismatch(Outcome<long double>(Evaluate<long double>(operation, a, b, c)),
                                      Outcome<SoftExtended>(Evaluate<SoftExtended>(operation, a, b, c)));
    if (mismatch.isEmpty())
        return mismatch;
    return QStringLiteral("operation %1 on %2, %3, %4: %5")
        .arg(int(operation)).arg(Bits(a), 0, 16).arg(Bits(b), 0, 16).arg(Bits(c), 0, 16).arg(mismatch);
}

double FromBits(std::uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Largest = std::numeric_limits<double>::max();
constexpr double Subnormal = std::numeric_limits<double>::denorm_min();
// These have the top fraction bit set, which makes them quiet. The first two differ only in sign
// and the third has a larger payload, so rows combining them show which operand's NaN a result
// inherits.
const double QuietNaN = FromBits(0x7FF8000000000123);
const double NegativeNaN = FromBits(0xFFF8000000000123);
const double LargerNaN = FromBits(0xFFF8000000000456);

// Operands drawn from the shapes that matter: any bit pattern, values near one
// (cancellation and ties), values near each other, and the special values.
// Signalling NaNs are left out: the orbit's arithmetic only ever makes quiet
// ones, and for a signalling one the x87's answer depends on whether the
// compiler loads that operand before the operation or takes it from memory.
class OperandSource {
public:
    explicit OperandSource(std::uint64_t seed) : engine(seed) {}

    // Any may produce a signalling NaN, so the quiet bit is set here, on the one way out. The test
    // for NaN is needed because setting that bit in an ordinary number would change its value. The
    // previous operand is passed in so that the new one can be close to it.
    double Next(double previous)
    {
        const double value = Any(previous);
        return std::isnan(value) ? FromBits(Bits(value) | 0x0008000000000000) : value;
    }

private:
    double Any(double previous)
    {
        switch (engine() % 5) {
        case 0:
            return FromBits(engine());
        case 1:
            // The mask keeps the sign and the low 42 fraction bits, leaving the upper ten fraction
            // bits zero, and the exponent runs from -40 to 39. The result is a power of two times
            // a factor between 1 and 1 + 2^-10, with low bits busy enough that products need
            // rounding.
            return FromBits(((engine() & 0x800003FFFFFFFFFF) | (std::uint64_t(1023 - 40 + engine() % 80) << 52)));
        case 2:
            // Moves at most four steps up or down in bit pattern. Near the edges this changes the
            // kind of value: one step above infinity is a signalling NaN, and one step below +0
            // wraps to a negative NaN, both of which Next makes quiet.
            return FromBits(Bits(previous) + engine() % 9 - 4);
        case 3:
            // At most 12 significant bits over an exponent range wider than that of a double, so
            // the small end rounds to subnormals or zero and the large end overflows to infinity.
            return std::ldexp(static_cast<double>(engine() % 4096), static_cast<int>(engine() % 2200) - 1100);
        default:
            break;
        }
        static const double specials[] = {0.0, -0.0, 1.0, -1.0, Infinity, -Infinity, QuietNaN, NegativeNaN,
                                          Largest, Subnormal, std::numeric_limits<double>::min(),
                                          0x1p63, -0x1p63, 0x1p64, 0.5};
        return specials[engine() % std::size(specials)];
    }

    std::mt19937_64 engine;
};

using Wide = unsigned __int128;

// A radicand significand whose root lies next to a half or to an integer:
// the significand s of the radicand s * 2^shift, for shift 64 or 63, with
// target^2 = s * 2^(shift + 2 * halves) + e. For halves the root is then
// target/2 - e/(4 target), for an odd target next to a half; otherwise
// target - e/(2 target). Zero where no such target lies in range.
struct NearRadicand {
    // The top bit is set in each entry that NearRadicands returns, as in a normalised 64-bit
    // significand.
    std::uint64_t significand;
    // Next to a half the target has 65 bits, one more than a 64-bit integer holds.
    Wide target;
    // Positive when the root lies below that point, negative when it lies above.
    double distance;  // of the root from target/2 or target, in units of its last place
};

// The solutions n of n^2 = e modulo 2^bits, for e = 1 modulo 8, lifted a bit at a time.
std::vector<Wide> SquareRootsModulo(Wide e, int bits)
{
    const Wide mask = (Wide(1) << bits) - 1;
    Wide n = 1;
    for (int bit = 3; bit < bits; ++bit)
        if ((((n * n - e) & mask) >> bit) & 1)
            n += Wide(1) << (bit - 1);
    const Wide half = Wide(1) << (bits - 1);
    // An odd square has four roots modulo a power of two: n, -n, and both moved by half the
    // modulus. In the example above these are 9, 23, 25 and 7.
    return {n & mask, (0 - n) & mask, (n + half) & mask, (half - n) & mask};
}

// Requires e = 1 modulo 8, which makes every target odd and (1 - e)/4 a whole number. Solving for
// the target first guarantees that target^2 - e is divisible by 2^bits, so the significand comes
// out exact. The result may be empty, and callers then simply have nothing to check.
std::vector<NearRadicand> NearRadicands(int shift, bool halves, std::int64_t e)
{
    const int bits = shift + (halves ? 2 : 0);
    std::vector<NearRadicand> found;
    for (const Wide target : SquareRootsModulo(static_cast<Wide>(e), bits)) {
        // Keeps targets whose root, target/2 or target, lies from 2^63 up to 2^64, so that one
        // unit is the last place of a 64-bit root.
        if (halves ? (target >> 64) != 1 : (target >> 63) != 1)
            continue;
        // s * 2^bits = target^2 - e; for an odd target 2r + 1 next to a half
        // that is 4 (r^2 + r + (1 - e)/4), which stays within 128 bits.
        const Wide base = halves ? (target >> 1) * (target >> 1) + (target >> 1) : target * target;
        // A negative offset becomes its 128-bit complement, so the addition below subtracts it.
        // For halves, e = 9 gives -2 and e = -7 gives 2.
        const Wide offset = halves ? static_cast<Wide>((1 - e) / 4) : static_cast<Wide>(-e);
        const Wide scaled = base + offset;
        // Tells which way the sum should have moved, so that a wrap past either end of 128 bits
        // can be recognised: a sum that should grow but is smaller than base, or the reverse. With
        // e = 1 and halves the offset is zero and neither test fires.
        const bool added = halves ? e < 1 : e < 0;
        if (added ? scaled < base : scaled > base)
            continue;
        // For halves the factor 4 has already been divided out of scaled, hence the shift by two
        // bits fewer. The bits shifted out are zero.
        const Wide significand = scaled >> (halves ? bits - 2 : bits);
        // Rejects significands that are too short as well as those beyond 64 bits, which is why
        // the value is still held in 128 bits here.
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
    const SoftExtended high = SoftExtended(static_cast<std::int64_t>(significand >> 32)) * 0x1p32;
    return (high - SoftExtended(-static_cast<std::int64_t>(significand & 0xFFFFFFFF))) * std::ldexp(1.0, exponent);
}

// Only for positive finite values, since a set sign bit would be read as part of the exponent. For
// 1 the significand is 2^63 and the exponent field 16383, giving 2^63 * 2^-63.
long double LongDouble(const SoftExtended& value)
{
    return std::ldexp(static_cast<long double>(value.X87Encoding().significand),
                      value.X87Encoding().signExponent - 16383 - 63);
}

// Hexadecimal output shows a long double without loss, so equal strings mean equal numbers and a
// failed comparison shows the differing bits.
QString Hex(long double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%La", value);
    return QString::fromLatin1(text);
}

// A slider value k/10 or k/100, as the window forms it.
double SliderValue(int k, int divisor)
{
    return static_cast<double>(static_cast<long double>(k) / divisor);
}

}

class TestSoftExtended : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, so the reference arithmetic is set up afresh each
    // time.
    void init() { EnsureExtendedPrecision(); }

    void roundingCases_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        const double q = 4294967295.0;
        const auto add = [](const char* name, Operation operation, double a, double b, double c = 0) {
            QTest::newRow(name) << operation << a << b << c;
        };
        // (2^32 + 1)(2^32 + k) = 2^64 + (k + 1)2^32 + k needs 65 bits.
        add("product tie to even, down", Operation::Product, 4294967297.0, 4294967297.0);
        // This product ends in 3, midway between 2 and 4 where the last place is worth 2; 4 has
        // the even significand. The row before ends in 1 and goes down to 0.
        add("product tie to even, up", Operation::Product, 4294967297.0, 4294967299.0);
        add("product just below a tie", Operation::Product, 4294967297.0 * 2, 4294967297.0 * 2 - 1);
        add("product carries into the exponent", Operation::Product, 0x1p53 - 1, 0x1p53 + 1);
        // The product, 3 * 2^-2148, is an ordinary number in the extended range but becomes zero
        // as a double.
        add("product of subnormals", Operation::Product, Subnormal, Subnormal * 3);
        // (2^32 - 1)(2^31 + 1/2) is exactly 2^63 - 1/2 and fits 64 bits. Its nearest even integer
        // is 2^63, one more than a signed 64-bit integer holds, whereas the mirrored row below
        // reaches -2^63, which fits.
        add("product 2^63 - 1/2", Operation::Product, q, 2147483648.5);
        add("product -2^63 + 1/2", Operation::Product, q, -2147483648.5);
        add("product 2^63 - 2^30 - 1/4, rounded twice", Operation::Product, q, 2147483648.25);
        add("product 2^63", Operation::Product, 0x1p62, 2.0);
        add("product -2^63", Operation::Product, -0x1p62, 2.0);
        add("product largest below 2^63", Operation::Product, FromBits(0x43DFFFFFFFFFFFFF), 1.0);
        add("product just past -2^63", Operation::Product, -0x1p63, 1.0000000000000002);
        add("product 1/2 to even", Operation::Product, 0.5, 1.0);
        add("product 3/2 to even", Operation::Product, 1.5, 1.0);
        add("product -5/2 to even", Operation::Product, -2.5, 1.0);
        // These products are exact in extended precision, so the tie arises only in the conversion
        // to double: 2.5 least subnormals go to 2, 1.5 go to 2 as well, and half of one goes to 0.
        add("product double tie to even down", Operation::Product, 2.5, Subnormal);
        add("product double tie to even up", Operation::Product, 1.5, Subnormal);
        add("product half the least subnormal", Operation::Product, 0.5, Subnormal);
        // The product lies midway between the largest subnormal and 2^-1022, and the tie goes to
        // the latter.
        add("product rounds up to the least normal", Operation::Product, 0x1p-1022, 0x1.fffffffffffffp-1);
        add("product overflows a double", Operation::Product, Largest, 1.5);
        add("product zero times infinity", Operation::Product, 0.0, -Infinity);
        add("product negative zero", Operation::Product, -0.0, 3.0);
        add("product two NaNs, the larger", Operation::Product, QuietNaN, LargerNaN);
        add("product NaNs differing in sign", Operation::Product, NegativeNaN, QuietNaN);
        add("difference tie to even, down", Operation::Difference, 0x1p64, -1.0);
        // Just below 2^64 the last place is worth 1, so 2^64 - 1/2 is a tie, and it goes up to the
        // even significand of 2^64. Above 2^64 the last place is worth 2, which makes the 2^64 + 1
        // of the previous row a tie as well.
        add("difference tie to even, up", Operation::Difference, 0x1p64, 0.5);
        add("difference just past a tie", Operation::Difference, 0x1p64, -1.0000000000000002);
        add("difference 1 - 2^-64 exact", Operation::Difference, 1.0, 0x1p-64);
        add("difference 1 - 2^-65 tie", Operation::Difference, 1.0, 0x1p-65);
        add("difference far apart", Operation::Difference, 1.0, 0x1p-200);
        add("difference far apart, negative", Operation::Difference, -1.0, 0x1p-1074);
        add("difference cancels", Operation::Difference, 1.0, 1.0);
        add("difference -0 - +0", Operation::Difference, -0.0, 0.0);
        add("difference -0 - -0", Operation::Difference, -0.0, -0.0);
        // Adds half of the last place of the largest double. The sum is exact in extended
        // precision and a tie on conversion, which rounds to infinity.
        add("difference double overflow tie", Operation::Difference, Largest, -0x1p970);
        add("difference infinities", Operation::Difference, Infinity, Infinity);
        add("difference NaN subtrahend keeps its sign", Operation::Difference, 1.0, NegativeNaN);
        add("quotient 1/10", Operation::Quotient, 1.0, 10.0);
        add("quotient 7/100", Operation::Quotient, 7.0, 100.0);
        add("quotient 999/100", Operation::Quotient, 999.0, 100.0);
        add("quotient exact", Operation::Quotient, 1000.0, 10.0);
        add("quotient 1/3", Operation::Quotient, 1.0, 3.0);
        add("quotient by zero", Operation::Quotient, -1.0, 0.0);
        add("quotient zero by zero", Operation::Quotient, 0.0, 0.0);
        add("quotient by infinity", Operation::Quotient, -1.0, Infinity);
        add("root of 9", Operation::Root, 9.0, 1.0);
        add("root of 2", Operation::Root, 2.0, 1.0);
        add("root of an exact 64-bit square", Operation::Root, q, q);
        // The root lies about 1/(2q) below q, a little more than half of its last place of 2^-32,
        // so it must round to the neighbour of q and not to q itself. The next row does the same
        // from above.
        add("root just below an exact square", Operation::Root, q, q, 1.0);
        add("root just above an exact square", Operation::Root, q, q, -1.0);
        add("root of 1 - 2^-64", Operation::Root, 1.0, 1.0, 0x1p-64);
        add("root of an odd power of two", Operation::Root, 0x1p-1073, 1.0);
        add("root of the least subnormal", Operation::Root, Subnormal, 1.0);
        add("root of the largest double", Operation::Root, Largest, 1.0);
        add("root of a negative", Operation::Root, -1.0, 1.0);
        add("root of -0", Operation::Root, -0.0, 1.0);
        add("root of infinity", Operation::Root, Infinity, 1.0);
        add("root of a negative NaN", Operation::Root, NegativeNaN, 1.0);
        add("absolute root of a negative", Operation::AbsoluteRoot, 2.4, -1.0, 1.0);
        add("absolute root of -0", Operation::AbsoluteRoot, 0.0, -1.0, 0.0);
        add("absolute root of a NaN", Operation::AbsoluteRoot, 0.0, Infinity, 0.0);
    }

    void roundingCases()
    {
        QFETCH(Operation, operation);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        const QString mismatch = Compare(operation, a, b, c);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void randomOperands_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("product") << Operation::Product;
        QTest::newRow("difference") << Operation::Difference;
        QTest::newRow("quotient") << Operation::Quotient;
        QTest::newRow("root") << Operation::Root;
        QTest::newRow("absolute root") << Operation::AbsoluteRoot;
    }

    void randomOperands()
    {
        QFETCH(Operation, operation);
        // A fixed seed that differs by operation makes a failure repeatable and gives each
        // operation its own operands.
        OperandSource source(0x5A171F0 + int(operation));
        double c = 1.0;
        for (int i = 0; i < 400000; ++i) {
            // Each operand is drawn with the one before it at hand, and c carries over into the
            // next round, so neighbouring values meet in the differences.
            const double a = source.Next(c);
            const double b = source.Next(a);
            c = source.Next(b);
            const QString mismatch = Compare(operation, a, b, c);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    // Radicands whose roots lie at a half or next to one, at the top of the
    // range and at perfect squares, with odd and even exponents: the exact
    // step's square root, where the quick step is least certain.
    void roots_data()
    {
        QTest::addColumn<quint64>("significand");
        QTest::addColumn<int>("exponent");
        constexpr quint64 Top = quint64(1) << 63;
        QTest::newRow("all ones, even") << quint64(UINT64_MAX) << -64;
        QTest::newRow("all ones, odd") << quint64(UINT64_MAX) << -63;
        QTest::newRow("top bit, even") << Top << -64;
        QTest::newRow("top bit, odd") << Top << -63;
        QTest::newRow("2^64 - 2, even") << quint64(UINT64_MAX - 1) << 0;
        QTest::newRow("square of 2^32 - 1") << quint64(0xFFFFFFFE00000001) << -64;
        for (const int shift : {64, 63}) {
            for (const bool halves : {true, false}) {
                for (const std::int64_t e : {1, -7, 9, -15}) {
                    for (const NearRadicand& near : NearRadicands(shift, halves, e)) {
                        // One e can give several radicands, so the significand is part of the name
                        // to keep the rows apart.
                        const QString name = QStringLiteral("%1 2^%2 from %3, e %4, shift %5, %6")
                                                 .arg(near.distance < 0 ? "above" : "below")
                                                 .arg(std::log2(std::fabs(near.distance)), 0, 'f', 1)
                                                 .arg(halves ? "a half" : "an integer")
                                                 .arg(e)
                                                 .arg(shift)
                                                 .arg(Hex(static_cast<long double>(near.significand)));
                        // With the exponent shift - 128 the root is target/2 or target, to within
                        // the distance, times 2^-64, so it lies near or within the range from 1/2
                        // to 1. The parity of the exponent follows that of shift.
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
        const long double radicand = std::ldexp(static_cast<long double>(significand), exponent);
        QCOMPARE(Hex(LongDouble(Sqrt(SoftValue(significand, exponent)))), Hex(std::sqrt(radicand)));
    }

    // Roots within 2^-70 to 2^-26 of a half or of an integer, and the roots
    // of perfect squares, against the x87.
    void rootsNearIntegersAndHalves()
    {
        std::mt19937_64 random(20261216);
        QString failure;
        // Only the first failure is kept, and it is reported after the loops, because a QVERIFY2
        // inside the lambda would return from the lambda and not from the test.
        const auto check = [&](std::uint64_t significand, int exponent) {
            const long double root = std::sqrt(std::ldexp(static_cast<long double>(significand), exponent));
            const long double softRoot = LongDouble(Sqrt(SoftValue(significand, exponent)));
            if (softRoot != root && failure.isEmpty())
                failure = QStringLiteral("root of %1: software %2, x87 %3")
                              .arg(Hex(std::ldexp(static_cast<long double>(significand), exponent)), Hex(softRoot),
                                   Hex(root));
        };
        for (int i = 0; i < 40000; ++i) {
            const int shift = 63 + (i & 1);
            const bool halves = (i & 2) != 0;
            // e = 1 modulo 8, of either sign, its magnitude spread over 2^0 to 2^40.
            const auto k = static_cast<std::int64_t>(random() >> (64 - 1 - random() % 38)) * ((random() & 1) ? -1 : 1);
            // 8 * k + 1 meets the condition of NearRadicands for negative k too: k = -1 gives -7.
            // Lowering the exponent by 0, 2 or 4 preserves its parity, so the root is merely
            // halved or quartered and stays as hard to round.
            for (const NearRadicand& near : NearRadicands(shift, halves, 8 * k + 1))
                check(near.significand, shift - 128 - 2 * static_cast<int>(random() % 3));
        }
        // Perfect squares u^2 * 2^64 and 2u^2 * 2^63, with the root u * 2^32.
        constexpr std::uint64_t RootOfHalf = 0xB504F334;  // just above 2^31.5
        for (int i = 0; i < 20000; ++i) {
            if ((i & 1) != 0) {
                // From RootOfHalf upwards u^2 has its top bit set and still fits 64 bits. Below it
                // u^2 would be too short, so the other branch doubles it and uses the odd exponent
                // instead.
                const std::uint64_t u = RootOfHalf + random() % ((std::uint64_t(1) << 32) - RootOfHalf);
                check(u * u, -64);
            } else {
                const std::uint64_t u = (std::uint64_t(1) << 31) + random() % (RootOfHalf - (std::uint64_t(1) << 31));
                check(2 * u * u, -63);
            }
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void conversions_data()
    {
        QTest::addColumn<qint64>("integer");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("-1000") << qint64(-1000);
        // Needs 54 bits, so it is exact in extended precision and a tie as a double.
        QTest::newRow("2^53 + 1") << qint64((1LL << 53) + 1);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        // Its magnitude, 2^63, has no positive counterpart in the same integer type, unlike that
        // of the other rows.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min();
    }

    void conversions()
    {
        QFETCH(qint64, integer);
        const QString mismatch = Mismatch(Outcome<long double>(static_cast<long double>(integer)),
                                          Outcome<SoftExtended>(SoftExtended(std::int64_t(integer))));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Long orbits of the map, each step and each point's offsets compared.
    void orbits_data()
    {
        QTest::addColumn<int>("formula");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("zoom");
        const auto slider = [](int k) { return SliderValue(k, 10); };
        QTest::newRow("start-up") << 0 << slider(3) << slider(24) << slider(10) << 1.0 << 1.0 << 1.0;
        QTest::newRow("x, zoom 5") << 1 << slider(37) << slider(12) << slider(5) << 0.0 << 0.0 << SliderValue(500, 100);
        QTest::newRow("xc, zoom 10") << 2 << slider(123) << slider(456) << slider(78) << -0.0 << 5.0 << 10.0;
        QTest::newRow("bxc, all at 100") << 3 << 100.0 << 100.0 << 100.0 << 1e6 << -3e5 << SliderValue(237, 100);
        QTest::newRow("bxc, small") << 3 << slider(1) << slider(7) << slider(2) << 1.0 << 1.0 << SliderValue(999, 100);
        QTest::newRow("xc, b zero") << 2 << slider(1) << 0.0 << 0.0 << 0.5 << 0.25 << 10.0;
        QTest::newRow("subnormal start") << 0 << 0.0 << slider(1) << slider(1) << Subnormal << 0.0 << 1.0;
        QTest::newRow("far start") << 3 << slider(500) << slider(999) << slider(1) << 1e18 << -1e18 << 10.0;
        QTest::newRow("infinite start") << 0 << slider(3) << 0.0 << slider(10) << Infinity << -Infinity << 1.0;
    }

    void orbits()
    {
        QFETCH(int, formula);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, zoom);
        double softX = x;
        double softY = y;
        for (int step = 1; step <= 1500000; ++step) {
            // The sign is worked out from x before the step changes it. The software orbit below
            // uses its own softX throughout, so the two share nothing but the starting point and
            // parameters.
            MapStep<long double>(a, b, c, FormulaSign<long double>(formula, b, c, x), x, y);
            MapStep<SoftExtended>(a, b, c, FormulaSign<SoftExtended>(formula, b, c, softX), softX, softY);
            if (Bits(x) != Bits(softX) || Bits(y) != Bits(softY))
                QFAIL(qPrintable(QStringLiteral("step %1: %2 %3, software %4 %5")
                                     .arg(step).arg(Bits(x), 0, 16).arg(Bits(y), 0, 16)
                                     .arg(Bits(softX), 0, 16).arg(Bits(softY), 0, 16)));
            // Starting from zero matters because the second call is skipped when the first fails,
            // and the message prints all four values. Both types are given x and y here, which by
            // now have the same bits as softX and softY.
            std::int64_t column = 0, row = 0, softColumn = 0, softRow = 0;
            const bool valid = ScaledOffset<long double>(zoom, x, column) && ScaledOffset<long double>(zoom, y, row);
            const bool softValid = ScaledOffset<SoftExtended>(zoom, x, softColumn) &&
                                   ScaledOffset<SoftExtended>(zoom, y, softRow);
            if (valid != softValid || (valid && (column != softColumn || row != softRow)))
                QFAIL(qPrintable(QStringLiteral("step %1: point %2,%3 (%4), software %5,%6 (%7)")
                                     .arg(step).arg(column).arg(row).arg(valid).arg(softColumn).arg(softRow).arg(softValid)));
        }
    }
};

// The tests need no application object. The moc file has to be included after the class, because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestSoftExtended)
#include "tst_softextended.moc"
