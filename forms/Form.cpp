#include "Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include "Aligner.h"
#include "Application.h"
#include "CaptionFitter.h"
#include "SystemColours.h"

Form::Form(QWidget* parent) : QWidget(parent)
{
    Application::AdoptForm(this);
    SetWidgetColour(this, colour);
}

// Every control without a colour of its own, the drawing area among them,
// shows the new colour from its next repaint on; the same colour changes nothing.
void Form::SetColor(ColourValue newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    SetWidgetColour(this, colour);
}

void Form::Show()
{
    show();
    activateWindow();
}

void Form::ApplyLayoutProperties()
{
    const QVariant left = property("Left");
    const QVariant top = property("Top");
    if (left.isValid() && top.isValid())
        move(left.toInt(), top.toInt());
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant widgetColour = widget->property("Color");
        if (widgetColour.isValid())
            SetWidgetColour(widget, widgetColour.toInt());
    }
    Aligner::Install(this);
    CaptionFitter::Install(this);
}

bool Form::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() != QEvent::WindowActivate)
        return handled;
    // A desktop that does not know the open dialog to be modal gives the
    // keyboard to the window that the user clicked, which takes no input while
    // the dialog is open; the dialog takes it over, as on a desktop that knows.
    // It asks once the window's own activation is through, which on Wayland
    // asks the desktop for the window again.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this && modal->isVisible())
        QTimer::singleShot(0, modal, [modal] {
            if (modal->isVisible())
                modal->activateWindow();
        });
    if (!activated) {
        activated = true;
        emit OnActivate();
    }
    return handled;
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit OnResize();
}

// A close request can come in the middle of a repaint: Qt's Wayland plugin
// reads the desktop's events while it waits for the desktop to free a buffer,
// and a window closed there loses its surface under the repaint. The form
// closes on the event loop's next turn instead, when no repaint is under way.
void Form::closeEvent(QCloseEvent* event)
{
    if (!closing) {
        event->ignore();
        QTimer::singleShot(0, this, [this] {
            const QScopedValueRollback<bool> rollback(closing, true);
            close();
        });
        return;
    }
    bool canClose = true;
    emit OnCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    Application::Terminate();
}

void Form::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        Application::ReadLocaleSettings();
    QWidget::changeEvent(event);
}
