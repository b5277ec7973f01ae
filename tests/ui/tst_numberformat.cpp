/*
 * Checks the text that FormatGeneral and FormatFixed give for doubles. Each slot ending in _data
 * fills a table, and QTest runs the slot of the matching name once for each row, which fetches the
 * columns and compares the whole string. The general rows pin 15 significant digits without
 * trailing zeros, the fixed rows two decimals in a field of six characters. The slider test builds
 * its expected texts from integer arithmetic, so they do not depend on the formatter being tested.
 */
#include <QTest>

#include <QObject>
#include <QString>

#include <cstdlib>
#include <limits>

#include "Extended.h"
#include "NumberFormat.h"

class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    // The rows pin where the form switches: plain notation from 0.0001 to just below 10^15,
    // otherwise a mantissa and an exponent written without a plus sign or leading zeros. Zero of
    // either sign is a plain "0".
    void general_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "." << "0";
        QTest::newRow("negative zero") << -0.0 << "." << "0";
        QTest::newRow("0.3") << 0.3 << "." << "0.3";
        QTest::newRow("1") << 1.0 << "." << "1";
        QTest::newRow("99.9") << 99.9 << "." << "99.9";
        QTest::newRow("0.05") << 0.05 << "." << "0.05";
        // The sum is stored as about 0.30000000000000004; the excess lies in the 17th digit, so
        // rounding to 15 digits drops it.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "." << "0.3";
        QTest::newRow("one third") << 1.0 / 3 << "." << "0.333333333333333";
        QTest::newRow("two thirds") << 2.0 / 3 << "." << "0.666666666666667";
        QTest::newRow("negative") << -2.5 << "." << "-2.5";
        QTest::newRow("comma") << 0.3 << "," << "0,3";
        QTest::newRow("0.0001 is fixed") << 0.0001 << "." << "0.0001";
        QTest::newRow("just below 0.0001 rounds up") << 0.000099999999999999999 << "." << "0.0001";
        QTest::newRow("0.00001") << 0.00001 << "." << "1E-5";
        QTest::newRow("negative exponent, negative value") << -1.25e-7 << "." << "-1.25E-7";
        QTest::newRow("1.5E20") << 1.5e20 << "." << "1.5E20";
        QTest::newRow("exponent form with comma") << 1.5e20 << "," << "1,5E20";
        QTest::newRow("10^15") << 1e15 << "." << "1E15";
        QTest::newRow("below 10^15") << 999999999999999.0 << "." << "999999999999999";
        // The nearest double is 999999999999999.875. Rounded to 15 digits it becomes 10^15, so the
        // form has to be chosen from the rounded value, not from the input.
        QTest::newRow("rounds up to 10^15") << 999999999999999.9 << "." << "1E15";
        QTest::newRow("15 digits kept") << 123456789012345.6 << "." << "123456789012346";
        // Doubles near 10^14 are 1/64 apart, so the .5 is stored exactly and these rows are true
        // ties. The row ending in 2.5 tells the rules apart: rounding half to even would give
        // ...002, while ...003 is expected.
        QTest::newRow("tie rounds up") << 100000000000000.5 << "." << "100000000000001";
        QTest::newRow("tie rounds up, odd") << 100000000000001.5 << "." << "100000000000002";
        QTest::newRow("tie rounds up, even") << 100000000000002.5 << "." << "100000000000003";
        QTest::newRow("negative tie") << -100000000000000.5 << "." << "-100000000000001";
        QTest::newRow("many digits, small") << 1.23456789012345678e-10 << "." << "1.23456789012346E-10";
        QTest::newRow("largest") << std::numeric_limits<double>::max() << "." << "1.79769313486232E308";
        QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min() << "." << "4.94065645841247E-324";
        QTest::newRow("1E300") << 1e300 << "." << "1E300";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "." << "NAN";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "." << "INF";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "." << "-INF";
    }

    void general()
    {
        QFETCH(double, value);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QCOMPARE(FormatGeneral(value, separator.front()), text);
    }

    // The texts include the padding: "1.00" has four characters, so two spaces go before it.
    void fixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0 << "." << "  1.00";
        QTest::newRow("-0.5") << -0.5 << "." << " -0.50";
        // The width is a minimum: seven characters stay seven and nothing is cut off.
        QTest::newRow("wider than the field") << -123.456 << "." << "-123.46";
        QTest::newRow("half away from zero") << 0.125 << "." << "  0.13";
        QTest::newRow("negative half away from zero") << -0.125 << "." << " -0.13";
        // The sign depends on the rounded result. -0.001 becomes 0.00 and loses its minus, while
        // -0.125 above keeps it.
        QTest::newRow("rounds to zero, no sign") << -0.001 << "." << "  0.00";
        QTest::newRow("negative zero") << -0.0 << "." << "  0.00";
        QTest::newRow("zero") << 0.0 << "." << "  0.00";
        QTest::newRow("rounds up to the first decimal place") << 0.005 << "." << "  0.01";
        QTest::newRow("just below half") << 0.0049 << "." << "  0.00";
        QTest::newRow("first step x") << -0.18321595661992318 << "." << " -0.18";
        QTest::newRow("first step y") << -0.7 << "." << " -0.70";
        // The double nearest to 2.675 is about 2.6749999999999998, and rounding goes by that
        // stored value, so this is no tie.
        QTest::newRow("2.675 is below the half") << 2.675 << "." << "  2.67";
        QTest::newRow("carry into a new digit") << 999.995 << "." << "1000.00";
        // Doubles of this size are 16 apart, so the literal is stored as 123456789012345680 and
        // that is what must be printed.
        QTest::newRow("below 10^18") << 123456789012345678.0 << "." << "123456789012345680.00";
        // From 10^18 on the exponent form takes over, without the two decimals but still padded to
        // six characters.
        QTest::newRow("10^18") << 1e18 << "." << "  1E18";
        QTest::newRow("exponent form") << -1.5e20 << "." << "-1.5E20";
        QTest::newRow("18 digits of the expansion") << 1.2345678901234567e25 << "." << "1.23456789012345661E25";
        QTest::newRow("comma") << -0.5 << "," << " -0,50";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "." << "   NAN";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "." << "   INF";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "." << "  -INF";
    }

    // "%6.2f"
    void fixed()
    {
        QFETCH(double, value);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QCOMPARE(FormatFixed(value, 2, 6, separator.front()), text);
    }

    void sliderValues_data()
    {
        QTest::addColumn<int>("divisor");
        QTest::addColumn<int>("decimals");
        QTest::newRow("parameters") << 10 << 1;
        QTest::newRow("zoom") << 100 << 2;
    }

    // Every position a slider can take reads out as its plain decimal value,
    // and its extended quotient is the double nearest to that value.
    void sliderValues()
    {
        QFETCH(int, divisor);
        QFETCH(int, decimals);
        for (int position = 0; position <= 1000; ++position) {
            // Padding keeps the leading zero of a fraction: position 205 with divisor 100 leaves
            // 5, which must become "05" to read 2.05 and not 2.5.
            QString fraction = QString::number(position % divisor).rightJustified(decimals, QLatin1Char('0'));
            // FormatGeneral writes no trailing zeros, so they go here too: 250 over 100 gives
            // "50", then "5", hence "2.5"; 300 gives "00", then nothing, and the point is left out
            // as well.
            while (fraction.endsWith(QLatin1Char('0')))
                fraction.chop(1);
            const QString expected = QString::number(position / divisor)
                                     + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
            // The quotient is formed as Extended and narrowed to double afterwards; dividing the
            // int itself would drop the fraction.
            const double value = static_cast<double>(Extended(position) / divisor);
            QCOMPARE(value, std::strtod(expected.toLatin1().constData(), nullptr));
            QCOMPARE(FormatGeneral(value, QLatin1Char('.')), expected);
        }
    }
};

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
