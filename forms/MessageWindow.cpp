#include "MessageWindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "Application.h"

MessageWindow::MessageWindow(QMessageBox::Icon icon, const QString& text)
    : QMessageBox(icon, Application::Title(), text, QMessageBox::Ok)
{
    setWindowModality(Qt::ApplicationModal);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
}

void MessageWindow::Show(QMessageBox::Icon icon, const QString& text)
{
    MessageWindow message(icon, text);
    message.exec();
}

// The box takes its final size as it is shown; only then can it be centred.
void MessageWindow::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}
