#pragma once

#include <QLocale>

class QWidget;

// Makes `locale` the user's and has the system announce it to the window as
// it would: as Qt's locale change on Linux, and on Windows as the user's
// decimal separator changed in the system's settings and WM_SETTINGCHANGE.
void AnnounceLocale(QWidget* window, const QLocale& locale);
