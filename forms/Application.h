#pragma once

#include <QString>

#include <exception>

class QWidget;

// The application object: its title, its end, the dispatch of pending events and
// the report of an error that escaped a handler.
class Application {
public:
    // Sets the application up after Qt's own application object exists.
    static void Initialize(const QString& title);

    static void SetTitle(const QString& title);
    static QString Title();

    // Asks the application to end. The request is kept, so one made before the
    // event loop runs still ends it.
    static void Terminate();
    static bool Terminated();

    // The decimal separator of numbers in texts: the first character of the
    // locale's, or "." where it has none. Read at start-up and again whenever
    // the locale settings change.
    static QChar DecimalSeparator();
    static void ReadLocaleSettings();

    // Stands in for the layouts' bitmap font with the outline font nearest to
    // its widths that the system has.
    static void UseLayoutFont();

    // Dispatches every pending event, then returns.
    static void ProcessMessages();

    // Runs the event loop until the application is asked to end.
    static int Run();

    // The main form: the first form made while there is none. Message boxes
    // are its dialogs, so that the desktop keeps them above it.
    static QWidget* MainForm();
    static void AdoptForm(QWidget* form);

    // The default error report: a modal critical box titled with the application title.
    static void ShowException(const QString& message);

    // The message as the report shows it: with a full stop appended, unless it is
    // empty or already ends in a character that sorts at or below the full stop.
    static QString ReportText(const QString& message);

    // Runs a handler so that no exception leaves it: an error abandons the
    // handler and is shown by the default error report.
    template <class Handler>
    static void Guard(Handler&& handler) noexcept
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowException(QString::fromUtf8(error.what()));
        } catch (...) {
            ShowException(QStringLiteral("Unknown error"));
        }
    }
};
