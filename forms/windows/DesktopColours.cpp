#include "DesktopColours.h"

#include <windows.h>

// Indices 0 to 30 are the standard ones; Windows answers black for any other.
SystemColourTable DesktopColours()
{
    constexpr int StandardColours = 31;
    SystemColourTable table;
    table.fill(OpaqueAlpha);
    for (int index = 0; index < StandardColours; ++index)
        table[index] = ColourToArgb(static_cast<ColourValue>(GetSysColor(index)), nullptr);
    return table;
}
