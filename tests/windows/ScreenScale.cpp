// Prints the scale that Qt draws at on the primary screen: the device pixel
// ratio, and the client area that Windows gives a window of 200 x 100 in
// Qt's device-independent pixels, in device pixels: "2 400 200" where the
// screen has 192 dots per inch. Windows makes no window narrower than its
// title bar needs, under Wine 111 pixels at 96 dots per inch.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <windows.h>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QWindow window;
    window.resize(200, 100);
    window.show();
    RECT client;
    if (!GetClientRect(reinterpret_cast<HWND>(window.winId()), &client))
        return 1;
    std::printf("%g %ld %ld\n", window.screen()->devicePixelRatio(), client.right, client.bottom);
    return 0;
}
