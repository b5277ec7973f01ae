#include "ClipboardImage.h"

#include <QTest>

#include <windows.h>

// Another program may have the clipboard open for a moment: the opening is
// tried again until it succeeds or the wait is over.
std::optional<QImage> ClipboardImage()
{
    if (!QTest::qWaitFor([] { return OpenClipboard(nullptr) != 0; }))
        return std::nullopt;
    const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    QImage image = bitmap != nullptr ? QImage::fromHBITMAP(bitmap) : QImage();
    CloseClipboard();
    return image;
}
