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
    frameWatch.setInterval(FramePollInterval);
    connect(&frameWatch, &QTimer::timeout, this, &MessageWindow::WatchFrame);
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
    framePolls = 0;
    frameWatch.start();
}

// A window manager frames the box only after it is shown, and tells its
// frame when it gets to it, with no event to the box that says so; the box may
// also settle its size late. For a moment it looks at its outer size, and is
// centred again by it once that has changed. A box the user moves keeps its
// size, and stays where it is put.
void MessageWindow::WatchFrame()
{
    if (isVisible() && frameGeometry().size() != centredOuter)
        Centre();
    if (++framePolls == FramePolls)
        frameWatch.stop();
}

void MessageWindow::Centre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    centredOuter = frameGeometry().size();
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - centredOuter.width()) / 2, area.y() + (area.height() - centredOuter.height()) / 2);
}
