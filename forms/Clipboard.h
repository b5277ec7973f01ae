#pragma once

#include <QImage>

// The system clipboard.
class Clipboard {
public:
    // Replaces the clipboard's content with the image, offered to other
    // programs as image data; a null image leaves it empty. Raises "Cannot open
    // clipboard", and changes nothing, when the clipboard cannot be had.
    static void Place(const QImage& image);

    // Lets a test make the clipboard unavailable.
    static void SetAvailable(bool available);
};
