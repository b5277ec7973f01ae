/*
 * Sends Shift through the XTest extension on its own display connection.
 */
#include "XKeySender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XKeySender::XKeySender() : display(XOpenDisplay(nullptr))
{
    if (display)
        keyCode = XKeysymToKeycode(display, XK_Shift_L);
}

XKeySender::~XKeySender()
{
    if (display)
        XCloseDisplay(display);
}

void XKeySender::PressShift()
{
    // Needs an open display, so callers ask Connected() first.
    XTestFakeKeyEvent(display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent(display, keyCode, False, CurrentTime);
    // Xlib buffers requests; flushing sends them now.
    XFlush(display);
}
