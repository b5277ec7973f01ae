#include "PaintBox.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

PaintBox::PaintBox(QWidget* parent)
    : QWidget(parent), systemColours(MakeSystemColourTable(QApplication::palette()))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    target.systemColours = systemColours.data();
    NewCanvas();
}

void PaintBox::NewCanvas()
{
    canvas = QImage(size(), QImage::Format_RGB32);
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
    if (erasePending)
        Erase();
    QPainter painter(this);
    painter.drawImage(event->rect(), canvas, event->rect());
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
    systemColours = MakeSystemColourTable(QApplication::palette());
    if (palette().color(QPalette::Window).rgb() != erasedWith) {
        erasePending = true;
        update();
    }
}
