#pragma once

#include <QColor>

#include <array>
#include <cstdint>

#include "ColourRef.h"

class QPalette;
class QWidget;

using SystemColourTable = std::array<std::uint32_t, SystemColourTableSize>;

// The standard system colour indices 0 (scroll bar) to 30 (menu bar) taken from
// the palette, opaque; every other index is black.
SystemColourTable MakeSystemColourTable(const QPalette& palette);

// How a colour value shows under the application's palette.
QColor ColourToQColor(ColourValue colour);

// Gives a widget a background of its own in that colour, and text that reads
// on it; its children show both.
void SetWidgetColour(QWidget* widget, ColourValue colour);

// The system colour values that the layout uses.
constexpr ColourValue SystemColour(int index)
{
    return static_cast<ColourValue>(0x80000000u | static_cast<std::uint32_t>(index));
}
constexpr ColourValue ButtonFaceColour = SystemColour(15);
