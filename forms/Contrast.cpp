/*
 * Reduces each colour to a luminance, compares two as a ratio, and picks a surface's text colour
 * by that ratio.
 */
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance of an sRGB colour.
double Luminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    // Alpha plays no part: a translucent colour counts as if opaque.
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}

double ContrastRatio(const QColor& first, const QColor& second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    // Lighter over darker, so argument order doesn't matter; black and white give 1.05 / 0.05 =
    // 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableTextColour(const QColor& surface, const QColor& preferred)
{
    if (ContrastRatio(preferred, surface) >= ReadableContrast)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // A tie goes to black; mid-grey 128 gives black about 5.3 against white's 3.9, so black.
    return ContrastRatio(black, surface) >= ContrastRatio(white, surface) ? black : white;
}
