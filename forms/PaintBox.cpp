#include "PaintBox.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSize>
#include <QSizeF>

#include "DesktopColours.h"

PaintBox::PaintBox(QWidget* parent)
    : QWidget(parent), systemColours(DesktopColours())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    target.systemColours = systemColours.data();
    NewCanvas();
}

QSize PaintBox::PixelSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void PaintBox::NewCanvas()
{
    canvas = QImage(PixelSize(), QImage::Format_RGB32);
    canvas.setDevicePixelRatio(devicePixelRatioF());
    // bits() detaches once here, so writes through the cached pointer never
    // copy the image.
    target.bits = reinterpret_cast<std::uint32_t*>(canvas.bits());
    target.stride = canvas.bytesPerLine() / static_cast<int>(sizeof(std::uint32_t));
    target.width = canvas.width();
    target.height = canvas.height();
    Erase();
}

void PaintBox::Erase()
{
    erasedWith = palette().color(QPalette::Window).rgb();
    canvas.fill(erasedWith);
    erasePending = false;
}

void PaintBox::paintEvent(QPaintEvent* event)
{
    // Shown at another scale: a canvas of the new resolution. Not here,
    // though: a run that repaints after every point paints outside any
    // dispatch, with its view of this canvas in hand. The new one is made
    // from the event queue, in a dispatch, after which the run reloads its view;
    // until then this one is shown scaled.
    if (canvas.devicePixelRatio() != devicePixelRatioF() && !renewalPosted) {
        renewalPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                renewalPosted = false;
                if (canvas.devicePixelRatio() != devicePixelRatioF()) {
                    NewCanvas();
                    update();
                }
            },
            Qt::QueuedConnection);
    }
    if (erasePending)
        Erase();
    QPainter painter(this);
    const QRectF dirty = event->rect();
    const qreal ratio = canvas.devicePixelRatio();
    painter.drawImage(dirty, canvas, QRectF(dirty.topLeft() * ratio, dirty.size() * ratio));
}

void PaintBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    NewCanvas();
    update();
}

// A new background colour wipes the drawing at the next repaint, points drawn
// until then included; the system colours follow the palette.
void PaintBox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    systemColours = DesktopColours();
    if (palette().color(QPalette::Window).rgb() != erasedWith) {
        erasePending = true;
        update();
    }
}
