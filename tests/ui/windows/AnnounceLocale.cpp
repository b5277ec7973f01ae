/*
 * Writes the locale's decimal point into the user's Windows settings, then sends the window the
 * "intl" setting change that announces it.
 */
#include "AnnounceLocale.h"

#include <QWidget>

#include <string>

#include <windows.h>

void AnnounceLocale(QWidget* window, const QLocale& locale)
{
    const std::wstring separator = locale.decimalPoint().toStdWString();
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator.c_str());
    SendMessageW(reinterpret_cast<HWND>(window->winId()), WM_SETTINGCHANGE, 0,
                 reinterpret_cast<LPARAM>(L"intl"));
}
