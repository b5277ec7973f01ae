/*
 * Formats doubles from an 18-digit decimal expansion held as text, so that rounding works on
 * decimal digits and not on the binary value. ExpandDecimal makes the digits, RoundHalfUp shortens
 * them and may move the decimal point, and the two formats then place the separator by the
 * resulting position. FormatFixed hands non-finite and very large values to the general format.
 */
#include "NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ExpansionDigits = 18;
constexpr int GeneralDigits = 15;
constexpr int LowestFixedPoint = -3;  // 0.0001 = 0.1E-3
constexpr int HighestFixedPoint = 15;  // below 10^15 = 0.1E16
// Below this the 18 digits cover the whole integer part.
constexpr double LargestFixed = 1e18;

void StripTrailingZeros(std::string& digits)
{
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

}

DecimalDigits ExpandDecimal(double value)
{
    DecimalDigits decimal;
    if (value == 0)
        return decimal;
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", ExpansionDigits - 1, std::fabs(value));
    // d.ddddddddddddddddde±XX
    decimal.digits.push_back(text[0]);
    decimal.digits.append(text + 2, ExpansionDigits - 1);
    // The exponent follows the 'e' after 17 decimals. One is added because the point here stands
    // before the first digit: 1234.5 prints as 1.2345...e+03 and gets position 4.
    decimal.pointPosition = std::atoi(text + ExpansionDigits + 2) + 1;
    return decimal;
}

void RoundHalfUp(DecimalDigits& decimal, int keep)
{
    if (static_cast<int>(decimal.digits.size()) <= keep)
        return;
    // With keep at 0 the first digit alone decides: 0.006 to two decimals is 0.6E-2, and the 6
    // rounds it up to 0.1E-1, or 0.01. With keep below 0 the value is under a tenth of the last
    // place and becomes zero.
    const bool up = keep >= 0 && decimal.digits[static_cast<std::size_t>(keep)] >= '5';
    decimal.digits.resize(static_cast<std::size_t>(std::max(keep, 0)));
    if (!up) {
        if (decimal.digits.empty())
            decimal.pointPosition = 0;
        return;
    }
    int index = keep - 1;
    while (index >= 0 && decimal.digits[static_cast<std::size_t>(index)] == '9')
        decimal.digits[static_cast<std::size_t>(index--)] = '0';
    if (index >= 0) {
        ++decimal.digits[static_cast<std::size_t>(index)];
    } else {
        // Every kept digit was a 9: 99.9 becomes 100, one place higher.
        if (decimal.digits.empty())
            decimal.digits.push_back('1');
        else
            decimal.digits.front() = '1';
        ++decimal.pointPosition;
    }
}

namespace {

// The general format with the given number of significant digits.
QString General(double value, QChar separator, int significantDigits)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    DecimalDigits decimal = ExpandDecimal(value);
    // Rounding comes before the form is chosen, as it can cross the limit: 999999999999999.9
    // becomes the digit 1 at position 16 and prints as 1E15.
    RoundHalfUp(decimal, significantDigits);
    if (decimal.digits.empty())
        return QStringLiteral("0");
    StripTrailingZeros(decimal.digits);
    const QString digits = QString::fromStdString(decimal.digits);
    const int point = decimal.pointPosition;
    QString text = value < 0 ? QStringLiteral("-") : QString();
    if (point >= LowestFixedPoint && point <= HighestFixedPoint) {
        // Position -3 with the digit 1 puts three zeros after the separator, 0.0001; position 4
        // with the digits 15 is padded to 1500.
        if (point <= 0)
            text += QLatin1Char('0') + separator + QString(-point, QLatin1Char('0')) + digits;
        else if (point >= digits.size())
            text += digits + QString(point - digits.size(), QLatin1Char('0'));
        else
            text += digits.left(point) + separator + digits.mid(point);
    } else {
        text += digits.left(1);
        if (digits.size() > 1)
            text += separator + digits.mid(1);
        text += QLatin1Char('E') + QString::number(point - 1);
    }
    return text;
}

}

QString FormatGeneral(double value, QChar separator)
{
    return General(value, separator, GeneralDigits);
}

QString FormatFixed(double value, int decimals, int width, QChar separator)
{
    if (!std::isfinite(value) || std::fabs(value) >= LargestFixed)
        return General(value, separator, ExpansionDigits).rightJustified(width);
    DecimalDigits decimal = ExpandDecimal(value);
    RoundHalfUp(decimal, decimal.pointPosition + decimals);
    const int point = decimal.pointPosition;
    // Positions outside the kept digits read as zero, which supplies leading and trailing zeros
    // alike: 0.05 has position -1, so its two decimals come from indexes -1 and 0.
    const auto digitAt = [&decimal](int index) {
        return index >= 0 && index < static_cast<int>(decimal.digits.size())
                   ? QLatin1Char(decimal.digits[static_cast<std::size_t>(index)])
                   : QLatin1Char('0');
    };
    // A value that rounds to zero has no sign.
    QString text = value < 0 && !decimal.digits.empty() ? QStringLiteral("-") : QString();
    if (point <= 0)
        text += QLatin1Char('0');
    for (int index = 0; index < point; ++index)
        text += digitAt(index);
    if (decimals > 0)
        text += separator;
    for (int index = point; index < point + decimals; ++index)
        text += digitAt(index);
    return text.rightJustified(width);
}
