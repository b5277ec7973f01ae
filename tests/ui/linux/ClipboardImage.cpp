/*
 * Reads through Qt alone, so the optional always holds an image, perhaps null.
 */
#include "ClipboardImage.h"

#include <QClipboard>
#include <QGuiApplication>

std::optional<QImage> ClipboardImage()
{
    return QGuiApplication::clipboard()->image();
}
