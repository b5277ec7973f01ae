/*
 * Computes each result twice, once with PortableUInt128 and once with unsigned __int128, and
 * compares the bits. Both edges() and randomValues() make native pairs and hand them to Mismatch,
 * which converts them with Portable, runs the operators and converts the results back with
 * FromPortable. An empty string from Mismatch means agreement, and any other text names the
 * operator that differs. The native values are the reference, so a shift count has to stay within
 * 0 to 127, where the native shift is defined.
 */
#include <QTest>

#include <cstdint>
#include <random>

#include "UInt128.h"

// The two-word 128-bit integer that 32-bit targets use, against the
// compiler's own on this 64-bit one: every operator the arithmetic uses, on
// the edges of the words and on random values.
namespace {

using Native = unsigned __int128;

PortableUInt128 Portable(Native value)
{
    // The high word comes first in the braces; the second cast keeps the low 64 bits.
    return {static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value)};
}

Native FromPortable(PortableUInt128 value)
{
    return (Native(value.High()) << 64) | static_cast<std::uint64_t>(value);
}

QString Hex(Native value)
{
    // Both words are padded to 16 digits, so 2^64 reads as 1 at the end of the first half and
    // sixteen zeros after it.
    return QStringLiteral("%1%2")
        .arg(static_cast<quint64>(value >> 64), 16, 16, QLatin1Char('0'))
        .arg(static_cast<quint64>(value), 16, 16, QLatin1Char('0'));
}

// The first operator on which the two disagree, or nothing.
QString Mismatch(Native left, Native right, int count)
{
    const PortableUInt128 l = Portable(left), r = Portable(right);
    const auto differ = [](const char* name, PortableUInt128 portable, Native native) {
        return FromPortable(portable) == native
                   ? QString()
                   : QStringLiteral("%1: %2, native %3").arg(QLatin1String(name), Hex(FromPortable(portable)), Hex(native));
    };
    // The list is built in full before the loop starts, so each of these operators runs even when
    // an early one differs; the loop then picks the first text that is not empty.
    for (const QString& mismatch :
         {differ("+", l + r, left + right), differ("-", l - r, left - right), differ("negated", -l, 0 - left),
          differ("^", l ^ r, left ^ right), differ("|", l | r, left | right), differ("*", l * r, left * right),
          differ("<<", l << count, left << count), differ(">>", l >> count, left >> count),
          differ("64 x 64", PortableUInt128::Product(static_cast<std::uint64_t>(left), static_cast<std::uint64_t>(right)),
                 Native(static_cast<std::uint64_t>(left)) * static_cast<std::uint64_t>(right))})
        if (!mismatch.isEmpty())
            return mismatch;
    if ((l == r) != (left == right) || (l < r) != (left < right) || (l > r) != (left > right) ||
        (l <= r) != (left <= right))
        return QStringLiteral("comparison");
    // Here the top bit counts as a sign, so a value with bit 127 set has to shift ones in from the
    // left, unlike the plain >> above.
    if (SignedShiftRight(l, count) != SignedShiftRight(left, count))
        return QStringLiteral("signed shift by %1").arg(count);
    // A divisor above the dividend's top word, so that the quotient has 64 bits.
    const std::uint64_t divisor = static_cast<std::uint64_t>(right) | 1;
    // The | 1 rules out a zero divisor. For left = 2^64 and right = 1 the top word 1 is not below
    // the divisor 1, the quotient 2^64 would need 65 bits, and the division is skipped.
    if (divisor > static_cast<std::uint64_t>(left >> 64)) {
        std::uint64_t remainder = 0, nativeRemainder = 0;
        // The remainders are compared after the ||, when both calls have filled them in.
        if (Divide(l, divisor, remainder) != Divide(left, divisor, nativeRemainder) || remainder != nativeRemainder)
            return QStringLiteral("division by %1").arg(divisor);
    }
    return {};
}

constexpr Native One = 1;
constexpr Native AllOnes = ~Native(0);

}

class TestUInt128 : public QObject {
    Q_OBJECT

private slots:
    void edges_data()
    {
        QTest::addColumn<quint64>("leftHigh");
        QTest::addColumn<quint64>("leftLow");
        QTest::addColumn<quint64>("rightHigh");
        QTest::addColumn<quint64>("rightLow");
        const quint64 ones = UINT64_MAX, top = quint64(1) << 63;
        QTest::newRow("zeros") << quint64(0) << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("a carry into the high word") << quint64(0) << ones << quint64(0) << quint64(1);
        QTest::newRow("a borrow from the high word") << quint64(1) << quint64(0) << quint64(0) << quint64(1);
        QTest::newRow("all ones") << ones << ones << ones << ones;
        QTest::newRow("top bits") << top << quint64(0) << quint64(0) << top;
        // The largest product of two words: its high word is 2^64 - 2 and its low word 1.
        QTest::newRow("low words of all ones") << quint64(0) << ones << quint64(0) << ones;
        QTest::newRow("a negative top word") << (top | 5) << quint64(7) << quint64(3) << ones;
    }

    void edges()
    {
        QFETCH(quint64, leftHigh);
        QFETCH(quint64, leftLow);
        QFETCH(quint64, rightHigh);
        QFETCH(quint64, rightLow);
        const Native left = (Native(leftHigh) << 64) | leftLow, right = (Native(rightHigh) << 64) | rightLow;
        // Counts on both sides of 64, where bits start to come from the other word entirely, and
        // the two ends of the valid range.
        for (const int count : {0, 1, 16, 63, 64, 65, 127}) {
            const QString mismatch = Mismatch(left, right, count);
            QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("shift %1, ").arg(count) + mismatch));
        }
    }

    void randomValues()
    {
        std::mt19937_64 random(128);
        for (int i = 0; i < 1000000; ++i) {
            // Some values of one word only, where products and divisions live.
            const Native left = (i & 1) != 0 ? (Native(random()) << 64) | random() : Native(random());
            // Bits 0 and 1 of i choose the widths independently, so four consecutive rounds cover
            // each pairing of one-word and two-word operands.
            const Native right = (i & 2) != 0 ? (Native(random()) << 64) | random() : Native(random());
            const QString mismatch = Mismatch(left, right, static_cast<int>(random() % 128));
            if (!mismatch.isEmpty())
                QFAIL(qPrintable(Hex(left) + QLatin1Char(' ') + Hex(right) + QStringLiteral(": ") + mismatch));
        }
        // 2^128 - 1 plus 1 carries through both words and wraps to zero.
        QCOMPARE(FromPortable(Portable(AllOnes) + Portable(One)), Native(0));
    }
};

QTEST_APPLESS_MAIN(TestUInt128)
#include "tst_uint128.moc"
