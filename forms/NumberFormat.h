#pragma once

#include <QChar>
#include <QString>

#include <string>

// A magnitude as decimal digits: 0.d1d2d3... times 10^pointPosition.
struct DecimalDigits {
    std::string digits;  // no leading zero; empty for zero
    int pointPosition = 0;
};

// The 18-digit decimal expansion of |value|, rounded to nearest.
DecimalDigits ExpandDecimal(double value);

// Rounds half up to the first `keep` digits, which may be none or fewer: then
// the value rounds to a unit of the first digit's position or to zero.
void RoundHalfUp(DecimalDigits& decimal, int keep);

// The general number format: at most 15 significant digits without trailing
// zeros; fixed form for 0.0001 <= |value| < 10^15, otherwise the exponent form
// (1E-5, 1.5E20); "-" only for negative values.
QString FormatGeneral(double value, QChar separator);

// printf's "%<width>.<decimals>f": the value rounded half away from zero to
// that many decimals on its 18-digit expansion, right-aligned in a field of at
// least `width` characters and never cut; a value that rounds to zero has no
// sign. Magnitudes of 10^18 and above take the general exponent form with up
// to 18 significant digits.
QString FormatFixed(double value, int decimals, int width, QChar separator);
