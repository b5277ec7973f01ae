#pragma once

// Whether the program has a display server to show its window on. Qt aborts
// where it finds none; the program asks first, so that it can say so and end.
namespace DisplayServer {

// True where one of the platforms Qt would try is reachable: those that
// QT_QPA_PLATFORM names, or else Wayland and X11. A platform that needs no
// display server (offscreen, say) always is.
bool Reachable();

// The line the program prints where none is.
inline constexpr char UnreachableMessage[] =
    "saltino: no display server can be reached: set DISPLAY to an X server or WAYLAND_DISPLAY to a Wayland "
    "compositor\n";

}
