/* Prints where Windows has the client area of the top-level window with the
 * title given, in screen coordinates: left top width height. Ends with 1
 * where there is no such window. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv)
{
    HWND window = argc == 2 ? FindWindowA(NULL, argv[1]) : NULL;
    RECT client;
    POINT origin = {0, 0};
    if (window == NULL || !GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return 1;
    printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    return 0;
}
