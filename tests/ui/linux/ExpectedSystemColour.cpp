/*
 * Hands back the caller's palette colour, whatever the index.
 */
#include "ExpectedSystemColour.h"

QColor ExpectedSystemColour(int, const QColor& paletteColour)
{
    return paletteColour;
}
