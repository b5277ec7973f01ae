/*
 * Reads the system colour from Windows itself and unpacks the COLORREF channel by channel.
 */
#include "ExpectedSystemColour.h"

#include <windows.h>

QColor ExpectedSystemColour(int index, const QColor&)
{
    const COLORREF colour = GetSysColor(index);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}
