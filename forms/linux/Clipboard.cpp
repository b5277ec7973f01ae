/*
 * Places an image on Qt's clipboard, or throws while SetAvailable has switched it off or Qt has
 * none.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace {

bool clipboardAvailable = true;

}

void Clipboard::Place(const QImage& image)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboardAvailable || clipboard == nullptr)
        throw std::runtime_error("Cannot open clipboard");
    // A null image leaves the clipboard empty.
    if (image.isNull())
        clipboard->clear();
    else
        clipboard->setImage(image);
}

void Clipboard::SetAvailable(bool available)
{
    clipboardAvailable = available;
}
