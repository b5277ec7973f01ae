#pragma once

#include <QColor>

// What system colour `index` must show as: on Windows the system's own
// colour of that index, elsewhere the colour of the palette role that the
// program takes for it (black for an index that has none).
QColor ExpectedSystemColour(int index, const QColor& paletteColour);

// The index of the buttons' face colour, the status line's.
inline constexpr int ButtonFace = 15;
