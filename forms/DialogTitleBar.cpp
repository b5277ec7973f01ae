#include "DialogTitleBar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTitleBar>
#include <QWindow>

#include "Application.h"

namespace {

// Qt draws a window's title bar itself where it gives the window a frame
// on Wayland; with the desktop's own title bars, it knows of no frame.
bool QtDrawsTitleBars()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    const QWidget* form = Application::MainForm();
    const QWindow* handle = form != nullptr ? form->windowHandle() : nullptr;
    return handle != nullptr && handle->isVisible() && handle->frameMargins().top() > 0;
}

}

void DialogTitleBar::Decorate(QWidget* dialog)
{
    if (QtDrawsTitleBars())
        new DialogTitleBar(dialog);
}

DialogTitleBar::DialogTitleBar(QWidget* dialog) : QWidget(dialog)
{
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    const QMargins margins = dialog->contentsMargins();
    dialog->setContentsMargins(margins.left(), margins.top() + style()->pixelMetric(QStyle::PM_TitleBarHeight),
                               margins.right(), margins.bottom());
    dialog->installEventFilter(this);
    FollowDialog();
}

// Across the dialog's top, at the style's height, and in its look: active
// or not, with the dialog's title.
bool DialogTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        FollowDialog();
        break;
    case QEvent::WindowTitleChange:
    case QEvent::ActivationChange:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DialogTitleBar::FollowDialog()
{
    setGeometry(0, 0, parentWidget()->width(), style()->pixelMetric(QStyle::PM_TitleBarHeight));
    raise();
}

QStyleOptionTitleBar DialogTitleBar::Option() const
{
    QStyleOptionTitleBar option;
    option.initFrom(this);
    const QWidget* dialog = parentWidget();
    option.text = dialog->windowTitle();
    option.icon = dialog->windowIcon();
    // The system menu's flag is what gives the style's title bar its close button.
    option.titleBarFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (dialog->isActiveWindow()) {
        option.titleBarState = Qt::WindowActive;
        option.state |= QStyle::State_Active;
    }
    option.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    option.activeSubControls = pressed;
    if (pressed != QStyle::SC_None)
        option.state |= QStyle::State_Sunken;
    return option;
}

QStyle::SubControl DialogTitleBar::HitTest(const QPoint& position) const
{
    const QStyleOptionTitleBar option = Option();
    return style()->hitTestComplexControl(QStyle::CC_TitleBar, &option, position, this);
}

QRect DialogTitleBar::CloseButtonRect() const
{
    const QStyleOptionTitleBar option = Option();
    return style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, this);
}

void DialogTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QStyleOptionTitleBar option = Option();
    style()->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, this);
}

// The close button closes the dialog once released over it, as a desktop's
// does; anywhere else a press starts the desktop's own move of the dialog.
void DialogTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (HitTest(event->position().toPoint()) == QStyle::SC_TitleBarCloseButton) {
        pressed = QStyle::SC_TitleBarCloseButton;
        update();
    } else if (QWindow* handle = window()->windowHandle()) {
        handle->startSystemMove();
    }
}

void DialogTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pressed == QStyle::SC_None)
        return;
    const bool closing = HitTest(event->position().toPoint()) == QStyle::SC_TitleBarCloseButton;
    pressed = QStyle::SC_None;
    update();
    if (closing)
        parentWidget()->close();
}
