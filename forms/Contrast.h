#pragma once

#include <QColor>

// How well text stands out from what it is drawn on, as the Web Content
// Accessibility Guidelines measure it: from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& first, const QColor& second);

// What text needs to be read comfortably.
constexpr double ReadableContrast = 4.5;

// The text colour that reads on a surface: the one preferred where it does,
// else black or white, whichever stands out more.
QColor ReadableTextColour(const QColor& surface, const QColor& preferred);
