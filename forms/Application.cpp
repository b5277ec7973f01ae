#include "Application.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Accessibility.h"
#include "LocaleSettings.h"
#include "MessageWindow.h"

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
    // Layouts name the classic 8-point dialog font; a metric-compatible sans
    // serif keeps their captions inside their controls. Where a bitmap font of
    // that name is installed (Wine has one), Qt would take it at a size it
    // has, wider than the layout's: only outline fonts count.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("Nimbus Sans")});
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::ForceOutline);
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
