#pragma once

#include "SystemColours.h"

// The system colours as the desktop has them now: the system's own table on
// Windows, and elsewhere the application's palette, by the roles of
// MakeSystemColourTable.
SystemColourTable DesktopColours();
