#include "FrameExtents.h"

#include <QWidget>
#include <QWindow>

// Windows draws the frame from the window's own styles, which Qt reads as it
// makes the window: its margins are right from the start.
QMargins FrameExtents(QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}
