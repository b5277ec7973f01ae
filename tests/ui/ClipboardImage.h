#pragma once

#include <QImage>

// The picture on the system clipboard, as another program reads it: through
// Qt, or on Windows as the bitmap that the program places there, which Qt
// does not read back under Wine. Null where there is none.
QImage ClipboardImage();
