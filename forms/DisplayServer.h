#pragma once

#include <string>

struct xcb_connection_t;

// Whether the program has a display server to show its window on. Qt aborts
// where it finds none; the program asks first, so that it can say so and end.
namespace DisplayServer {

// The answer, and the connection that gave it, which stays open until Qt has
// made its own: an X server resets itself when its last client leaves, and
// were the probe the only client, Qt's connection would race that reset.
class Probe {
public:
    // Looks at the platforms Qt would try: those that QT_QPA_PLATFORM names,
    // or else Wayland and X11. A platform that needs no display server
    // (offscreen, say) is always reachable.
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool Reachable() const { return reachable_; }
    // Closes the probe's connection, once the application's own is made.
    void Release();

private:
    bool reachable_ = false;
    xcb_connection_t* xConnection_ = nullptr;
    // What each attempt to reach an X server met, a line each, told where no
    // display server was reached.
    std::string attempts_;
};

// The line the program prints where none is.
inline constexpr char UnreachableMessage[] =
    "saltino: no display server can be reached: set DISPLAY to an X server or WAYLAND_DISPLAY to a Wayland "
    "compositor\n";

}
