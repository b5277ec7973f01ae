/*
 * Builds the table anew from the application's palette at each call.
 */
#include "DesktopColours.h"

#include <QApplication>
#include <QPalette>

SystemColourTable DesktopColours()
{
    return MakeSystemColourTable(QApplication::palette());
}
