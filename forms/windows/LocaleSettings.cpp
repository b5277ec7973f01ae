#include "LocaleSettings.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

// Qt reads the user's locale once; Windows announces a change of it, and of
// any other setting, with WM_SETTINGCHANGE to every top-level window, after
// which GetLocaleInfoEx has the new values.
namespace {

class SettingChangeFilter : public QAbstractNativeEventFilter {
public:
    explicit SettingChangeFilter(void (*read)()) : read(read) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == WM_SETTINGCHANGE)
            read();
        return false;
    }

private:
    void (*read)();
};

}

QString LocaleSettings::DecimalSeparator()
{
    wchar_t separator[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, LOCALE_NAME_MAX_LENGTH);
    return length > 1 ? QString::fromWCharArray(separator, length - 1) : QString();
}

void LocaleSettings::Follow(void (*read)())
{
    static SettingChangeFilter filter(read);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}
