#pragma once

#include <QString>

// The user's locale settings as the system has them now.
namespace LocaleSettings {

// The decimal separator; empty where the locale has none.
QString DecimalSeparator();

// Has `read` called whenever the system announces that its settings have
// changed, where Qt does not pass that on as a locale change of its own.
void Follow(void (*read)());

}
