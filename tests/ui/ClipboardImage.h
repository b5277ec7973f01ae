#pragma once

#include <QImage>

#include <optional>

// The picture on the system clipboard, as another program reads it: through
// Qt, or on Windows as the bitmap that the program places there, which Qt
// does not read back under Wine. Null where there is none; nothing where the
// clipboard could not be opened to read it, for as long as a test waits.
std::optional<QImage> ClipboardImage();
