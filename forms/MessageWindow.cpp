#include "MessageWindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QString>

#include "Application.h"
#include "DialogTitleBar.h"
#include "FrameExtents.h"

MessageWindow::MessageWindow(QMessageBox::Icon icon, const QString& text)
    : QMessageBox(icon, Application::Title(), text, QMessageBox::Ok, Application::MainForm())
{
    setWindowModality(Qt::ApplicationModal);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
    DialogTitleBar::Decorate(this);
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
    Centre(FrameExtents(*this));
    framePolls = 0;
    frameWatch.start();
}

// A window manager frames the box only after it is shown, with no event to
// the box that says so; the box may also settle its size late. For a moment
// it looks at its outer size, and is centred again by it once that has
// changed. A box the user moves keeps its size, and stays where it is put.
void MessageWindow::WatchFrame()
{
    if (isVisible()) {
        const QMargins frame = FrameExtents(*this);
        if (size().grownBy(frame) != centredOuter)
            Centre(frame);
    }
    if (++framePolls == FramePolls)
        frameWatch.stop();
}

// The frame's top-left goes where the centred outer size puts it. The box is
// placed by its client area, which the frame surrounds by its extents: that
// way no idea of the frame but the window manager's own enters.
void MessageWindow::Centre(const QMargins& frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    centredOuter = size().grownBy(frame);
    const QRect area = screen->geometry();
    const QPoint frameTopLeft(area.x() + (area.width() - centredOuter.width()) / 2,
                              area.y() + (area.height() - centredOuter.height()) / 2);
    setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
}
