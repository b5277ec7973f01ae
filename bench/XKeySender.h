#pragma once

// Sends real key presses through the X server, as a keyboard would, from a
// connection of its own. Kept apart because Xlib's macros clash with Qt's names.
class XKeySender {
public:
    XKeySender();
    ~XKeySender();
    XKeySender(const XKeySender&) = delete;
    XKeySender& operator=(const XKeySender&) = delete;

    bool Connected() const { return display != nullptr; }

    // Presses and releases Shift, a key no control of the window acts on.
    void PressShift();

private:
    struct _XDisplay* display = nullptr;
    unsigned keyCode = 0;
};
