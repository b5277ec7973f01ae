#include "Application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QWidget>

#include "Accessibility.h"
#include "LocaleSettings.h"
#include "MessageWindow.h"
#include "TrackBarClicks.h"

namespace {

bool terminated = false;
QPointer<QWidget> mainForm;
QChar decimalSeparator = QLatin1Char('.');

}

void Application::Initialize(const QString& title)
{
    SetTitle(title);
    ReadLocaleSettings();
    LocaleSettings::Follow(&ReadLocaleSettings);
    InstallAccessibility();
    QApplication::setStyle(new TrackBarClicks(QApplication::style()->name()));
    UseLayoutFont();
}

// Layouts name the classic 8-point dialog font, "MS Sans Serif", a bitmap
// font: their controls are as wide as its captions, with little to spare.
// Where a bitmap font of that name is installed (Wine has one), Qt would take
// it at a size it has, wider than the layout's: only outline fonts count, and
// of those the first here that the system has, the nearest in width.
void Application::UseLayoutFont()
{
    struct StandIn {
        QString family;
        QFont::HintingPreference hinting;
    };
    const StandIn standIns[] = {
        // Windows' own outline twin of it, made to its widths, hinted as
        // Windows programs draw it.
        {QStringLiteral("Microsoft Sans Serif"), QFont::PreferDefaultHinting},
        // The nearest that Debian has (fonts-paratype): no caption of the
        // window more than a pixel wider than in the bitmap font, where the
        // glyphs keep the advances they were drawn with; hinted across, as
        // Windows hints by default, each would grow to whole pixels.
        {QStringLiteral("PT Sans"), QFont::PreferVerticalHinting},
        // As wide as Arial: the widest captions overrun their controls.
        {QStringLiteral("Liberation Sans"), QFont::PreferDefaultHinting},
    };
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::ForceOutline);
    for (const StandIn& standIn : standIns) {
        if (QFontDatabase::hasFamily(standIn.family)) {
            QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), standIn.family);
            font.setHintingPreference(standIn.hinting);
            break;
        }
    }
    QApplication::setFont(font);
}

// The title is the application's name only: a display name would be added by
// Qt to every other window's title ("Color — Saltino"), which the colour
// picker's narrow title bar then cuts short on GNOME and KDE alike. Each
// window keeps the title of its own, as on Windows.
void Application::SetTitle(const QString& title)
{
    QCoreApplication::setApplicationName(title);
}

QString Application::Title()
{
    return QCoreApplication::applicationName();
}

void Application::Terminate()
{
    terminated = true;
    QCoreApplication::exit(0);
}

bool Application::Terminated()
{
    return terminated;
}

QChar Application::DecimalSeparator()
{
    return decimalSeparator;
}

void Application::ReadLocaleSettings()
{
    const QString separator = LocaleSettings::DecimalSeparator();
    decimalSeparator = separator.isEmpty() ? QLatin1Char('.') : separator.front();
}

QWidget* Application::MainForm()
{
    return mainForm;
}

void Application::AdoptForm(QWidget* form)
{
    if (mainForm.isNull())
        mainForm = form;
}

void Application::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int Application::Run()
{
    if (terminated)
        return 0;
    return QApplication::exec();
}

QString Application::ReportText(const QString& message)
{
    if (message.isEmpty() || message.back() <= QLatin1Char('.'))
        return message;
    return message + QLatin1Char('.');
}

void Application::ShowException(const QString& message)
{
    MessageWindow::Show(QMessageBox::Critical, ReportText(message));
}
