#include "Clipboard.h"

#include <QWidget>

#include <stdexcept>

#include <windows.h>

#include "Application.h"

// Windows' own clipboard, not Qt's: Qt hands the data to OLE and does not say
// when another program holds the clipboard open, where Windows' OpenClipboard
// fails and the capture must say so. The picture goes as a device-dependent
// bitmap, made for the screen, from which Windows makes the DIB formats for
// those who ask: Wine makes none from a DIB section, which Qt's own
// conversion gives.
namespace {

bool clipboardAvailable = true;

// Who owns what is placed: the main window, which lives as long as the
// program; a clipboard opened for no window could not take the bitmap.
HWND Owner()
{
    QWidget* form = Application::MainForm();
    return form != nullptr ? reinterpret_cast<HWND>(form->winId()) : nullptr;
}

HBITMAP DeviceDependentBitmap(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = rgb.width();
    // Top-down, as the image's rows are.
    info.bmiHeader.biHeight = -rgb.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, rgb.constBits(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

}

void Clipboard::Place(const QImage& image)
{
    if (!clipboardAvailable || OpenClipboard(Owner()) == 0)
        throw std::runtime_error("Cannot open clipboard");
    EmptyClipboard();
    if (!image.isNull()) {
        const HBITMAP bitmap = DeviceDependentBitmap(image);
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
