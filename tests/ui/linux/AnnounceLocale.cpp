/*
 * Sets the default locale first, so that the window's handler already finds it.
 */
#include "AnnounceLocale.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

void AnnounceLocale(QWidget* window, const QLocale& locale)
{
    QLocale::setDefault(locale);
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(window, &change);
}
