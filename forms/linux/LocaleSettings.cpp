#include "LocaleSettings.h"

#include <QLocale>

QString LocaleSettings::DecimalSeparator()
{
    return QLocale().decimalPoint();
}

// Qt reads the locale from the environment, which does not change while the
// program runs; a change of QLocale's default comes as a locale change event,
// which every form passes on.
void LocaleSettings::Follow(void (*)()) {}
