/*
 * Checks for a reachable display, sets the application's name and icons, then shows the main
 * window and exits with the result of Application::Run.
 */
#include <QApplication>
#include <QIcon>
#include <QString>

#include <cstdio>

#include "Application.h"
#include "DisplayServer.h"
#include "DisplayShutdown.h"
#include "Saltino1.h"

int main(int argc, char* argv[])
{
    DisplayServer::Probe display;
    // Must precede QApplication, whose constructor aborts the process when no display can be
    // opened.
    if (!display.Reachable()) {
        std::fputs(DisplayServer::UnreachableMessage, stderr);
        return 1;
    }
    QApplication qtApplication(argc, argv);
    display.Release();
    Application::Initialize(QStringLiteral("Saltino"));
    QApplication::setDesktopFileName(QStringLiteral(SALTINO_APP_ID));
    QIcon icon(QStringLiteral(":/saltino.png"));
    // Adds sizes, so QIcon need not enlarge a small image.
    for (const int size : {48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/saltino-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    // Ends after the form's windows and before the application object.
    const DisplayShutdown displayShutdown;
    TForm1 form1;
    form1.Show();
    return Application::Run();
}
