#include "Clipboard.h"

#include <QWidget>

#include <stdexcept>

#include <windows.h>

#include "Application.h"

// Windows' own clipboard, not Qt's: Qt hands the data to OLE and does not say
// when another program holds the clipboard open, where Windows' OpenClipboard
// fails and the capture must say so. The picture goes as a device-dependent
// bitmap, from which Windows makes the DIB formats for those who ask.
namespace {

bool clipboardAvailable = true;

// Who owns what is placed: the main window, which lives as long as the
// program; a clipboard opened for no window could not take the bitmap.
HWND Owner()
{
    QWidget* form = Application::MainForm();
    return form != nullptr ? reinterpret_cast<HWND>(form->winId()) : nullptr;
}

}

void Clipboard::Place(const QImage& image)
{
    if (!clipboardAvailable || OpenClipboard(Owner()) == 0)
        throw std::runtime_error("Cannot open clipboard");
    EmptyClipboard();
    if (!image.isNull()) {
        const HBITMAP bitmap = image.toHBITMAP();
        // Once placed, the bitmap is the clipboard's.
        if (bitmap != nullptr && SetClipboardData(CF_BITMAP, bitmap) == nullptr)
            DeleteObject(bitmap);
    }
    CloseClipboard();
}

void Clipboard::SetAvailable(bool available)
{
    clipboardAvailable = available;
}
