#include <QApplication>
#include <QIcon>

#include "Application.h"
#include "Saltino1.h"

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    Application::Initialize(QStringLiteral("Saltino"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/saltino.png")));
    TForm1 form1;
    form1.Show();
    return Application::Run();
}
