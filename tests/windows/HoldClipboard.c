/* Holds the clipboard open, as a busy program does, until its input closes:
 * while it does, no other program can open the clipboard. */
#include <stdio.h>
#include <windows.h>

int main(void)
{
    if (!OpenClipboard(NULL)) {
        printf("cannot open the clipboard\n");
        return 1;
    }
    printf("holding the clipboard\n");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    CloseClipboard();
    return 0;
}
