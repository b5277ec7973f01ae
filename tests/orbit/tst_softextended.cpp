#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "Extended.h"
#include "FormulaSign.h"
#include "OrbitModel.h"
#include "SoftExtended.h"
#include "X87Extended.h"

// The software extended type against the x87 itself: every result, all 80 bits
// of it, its rounding to double and to a 64-bit integer.
enum class Operation { Product, Difference, Quotient, Root, AbsoluteRoot };
Q_DECLARE_METATYPE(Operation)

namespace {

using Encoding = SoftExtended::Encoding;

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

std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

QString Describe(const Encoding& encoding)
{
    return QStringLiteral("%1:%2").arg(encoding.signExponent, 4, 16, QLatin1Char('0')).arg(encoding.significand, 16, 16, QLatin1Char('0'));
}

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
    case Operation::AbsoluteRoot:
        break;
    }
    return Sqrt(Abs(Real(a) * b - c));
}

// Everything one result shows; empty where both types agree.
template <typename Real>
struct Outcome {
    explicit Outcome(const Real& value) : encoding(EncodingOf(value)), asDouble(Bits(static_cast<double>(value)))
    {
        valid = TryRoundToInt64(value, rounded);
    }
    Encoding encoding;
    std::uint64_t asDouble;
    bool valid;
    std::int64_t rounded;
};

QString Mismatch(const Outcome<long double>& hardware, const Outcome<SoftExtended>& software)
{
    if (!(hardware.encoding == software.encoding))
        return QStringLiteral("extended %1, software %2").arg(Describe(hardware.encoding), Describe(software.encoding));
    if (hardware.asDouble != software.asDouble)
        return QStringLiteral("double %1, software %2").arg(hardware.asDouble, 0, 16).arg(software.asDouble, 0, 16);
    if (hardware.valid != software.valid || (hardware.valid && hardware.rounded != software.rounded))
        return QStringLiteral("integer %1 (%2), software %3 (%4)")
            .arg(hardware.rounded).arg(hardware.valid).arg(software.rounded).arg(software.valid);
    return {};
}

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
            return FromBits(((engine() & 0x800003FFFFFFFFFF) | (std::uint64_t(1023 - 40 + engine() % 80) << 52)));
        case 2:
            return FromBits(Bits(previous) + engine() % 9 - 4);
        case 3:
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

// A slider value k/10 or k/100, as the window forms it.
double SliderValue(int k, int divisor)
{
    return static_cast<double>(static_cast<long double>(k) / divisor);
}

}

class TestSoftExtended : public QObject {
    Q_OBJECT

private slots:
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
        add("product tie to even, up", Operation::Product, 4294967297.0, 4294967299.0);
        add("product just below a tie", Operation::Product, 4294967297.0 * 2, 4294967297.0 * 2 - 1);
        add("product carries into the exponent", Operation::Product, 0x1p53 - 1, 0x1p53 + 1);
        add("product of subnormals", Operation::Product, Subnormal, Subnormal * 3);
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
        add("product double tie to even down", Operation::Product, 2.5, Subnormal);
        add("product double tie to even up", Operation::Product, 1.5, Subnormal);
        add("product half the least subnormal", Operation::Product, 0.5, Subnormal);
        add("product rounds up to the least normal", Operation::Product, 0x1p-1022, 0x1.fffffffffffffp-1);
        add("product overflows a double", Operation::Product, Largest, 1.5);
        add("product zero times infinity", Operation::Product, 0.0, -Infinity);
        add("product negative zero", Operation::Product, -0.0, 3.0);
        add("product two NaNs, the larger", Operation::Product, QuietNaN, LargerNaN);
        add("product NaNs differing in sign", Operation::Product, NegativeNaN, QuietNaN);
        add("difference tie to even, down", Operation::Difference, 0x1p64, -1.0);
        add("difference tie to even, up", Operation::Difference, 0x1p64, 0.5);
        add("difference just past a tie", Operation::Difference, 0x1p64, -1.0000000000000002);
        add("difference 1 - 2^-64 exact", Operation::Difference, 1.0, 0x1p-64);
        add("difference 1 - 2^-65 tie", Operation::Difference, 1.0, 0x1p-65);
        add("difference far apart", Operation::Difference, 1.0, 0x1p-200);
        add("difference far apart, negative", Operation::Difference, -1.0, 0x1p-1074);
        add("difference cancels", Operation::Difference, 1.0, 1.0);
        add("difference -0 - +0", Operation::Difference, -0.0, 0.0);
        add("difference -0 - -0", Operation::Difference, -0.0, -0.0);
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
        OperandSource source(0x5A171F0 + int(operation));
        double c = 1.0;
        for (int i = 0; i < 400000; ++i) {
            const double a = source.Next(c);
            const double b = source.Next(a);
            c = source.Next(b);
            const QString mismatch = Compare(operation, a, b, c);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    void conversions_data()
    {
        QTest::addColumn<qint64>("integer");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("-1000") << qint64(-1000);
        QTest::newRow("2^53 + 1") << qint64((1LL << 53) + 1);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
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
            MapStep<long double>(a, b, c, FormulaSign<long double>(formula, b, c, x), x, y);
            MapStep<SoftExtended>(a, b, c, FormulaSign<SoftExtended>(formula, b, c, softX), softX, softY);
            if (Bits(x) != Bits(softX) || Bits(y) != Bits(softY))
                QFAIL(qPrintable(QStringLiteral("step %1: %2 %3, software %4 %5")
                                     .arg(step).arg(Bits(x), 0, 16).arg(Bits(y), 0, 16)
                                     .arg(Bits(softX), 0, 16).arg(Bits(softY), 0, 16)));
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

QTEST_APPLESS_MAIN(TestSoftExtended)
#include "tst_softextended.moc"
