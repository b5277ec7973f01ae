#include "TrackBar.h"

#include <QAbstractSlider>
#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

namespace {

bool IsStepKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

}

TrackBar::TrackBar(QWidget* parent) : QSlider(parent)
{
    // A tick for every position, a thousand in the slider's width, merges
    // into one bar below it, grey as Windows' own trackbar draws its ticks
    // and as Qt's Windows 10 style draws them. Windows 11's style draws them
    // in the text colour, black; the other styles take other colours.
    QPalette ticks = palette();
    ticks.setColor(QPalette::Text, TickColour);
    setPalette(ticks);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (!inUserEvent)
            emit OnChange();
    });
}

// The interaction itself moves the slider first; the change event then reads
// the position back.
template <class Handle>
void TrackBar::Notify(Handle&& handle)
{
    inUserEvent = true;
    handle();
    inUserEvent = false;
    emit OnChange();
}

void TrackBar::keyPressEvent(QKeyEvent* event)
{
    if (IsStepKey(event))
        Notify([&] { QSlider::keyPressEvent(event); });
    else
        QSlider::keyPressEvent(event);
}

void TrackBar::keyReleaseEvent(QKeyEvent* event)
{
    if (IsStepKey(event) && !event->isAutoRepeat())
        Notify([&] { QSlider::keyReleaseEvent(event); });
    else
        QSlider::keyReleaseEvent(event);
}

void TrackBar::mousePressEvent(QMouseEvent* event)
{
    Notify([&] { QSlider::mousePressEvent(event); });
}

void TrackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        Notify([&] { QSlider::mouseMoveEvent(event); });
    else
        QSlider::mouseMoveEvent(event);
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    Notify([&] { QSlider::mouseReleaseEvent(event); });
}

void TrackBar::wheelEvent(QWheelEvent* event)
{
    Notify([&] { QSlider::wheelEvent(event); });
}
