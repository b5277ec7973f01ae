#pragma once

#include <QMargins>

class QWidget;

// The window manager's frame around a top-level window, as the manager itself
// states it on the window under X11. Qt's own idea of the frame may date from
// before the window was framed, and stays so until the window moves or is
// resized; elsewhere it is all there is.
QMargins FrameExtents(QWidget& window);
