#include "ClipboardImage.h"

#include <QClipboard>
#include <QGuiApplication>

QImage ClipboardImage()
{
    return QGuiApplication::clipboard()->image();
}
