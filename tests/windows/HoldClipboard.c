/* Holds the clipboard open, as a busy program does, until its input closes:
 * while it does, no other program can open the clipboard. What it holds is
 * its own text, the first argument, which stays once it has closed the
 * clipboard. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int place_text(const char *text)
{
    const size_t size = strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == NULL)
        return 0;
    memcpy(GlobalLock(memory), text, size);
    GlobalUnlock(memory);
    if (SetClipboardData(CF_TEXT, memory) == NULL) {
        GlobalFree(memory);
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    /* Data is placed by the clipboard's owner: a window, here one that only
     * gets messages. */
    HWND owner = CreateWindowA("STATIC", "HoldClipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (argc != 2 || owner == NULL || !OpenClipboard(owner)) {
        printf("cannot open the clipboard\n");
        return 1;
    }
    if (!EmptyClipboard() || !place_text(argv[1])) {
        printf("cannot place the text: error %lu\n", GetLastError());
        CloseClipboard();
        return 1;
    }
    printf("holding the clipboard\n");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    CloseClipboard();
    return 0;
}
