#include "MessageWindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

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
    Centre();
    if (windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
}

// A window manager frames the box only after it is shown, and it is exposed
// once framed: then it is centred again, by its outer frame. A box the user
// moves keeps its frame, and stays where it is put.
bool MessageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        CentreAgainIfFramed();
    return QMessageBox::eventFilter(watched, event);
}

void MessageWindow::CentreAgainIfFramed()
{
    if (centred && isVisible() && windowHandle() != nullptr && windowHandle()->frameMargins() != centredFrame)
        Centre();
}

void MessageWindow::Centre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    centred = true;
    centredFrame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}
