#include "ClipboardImage.h"

#include <windows.h>

QImage ClipboardImage()
{
    if (OpenClipboard(nullptr) == 0)
        return {};
    const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    QImage image = bitmap != nullptr ? QImage::fromHBITMAP(bitmap) : QImage();
    CloseClipboard();
    return image;
}
