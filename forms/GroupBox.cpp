/*
 * Draws the frame first and the caption over it, in the rectangle that CaptionRect also reports to
 * callers.
 */
#include "GroupBox.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QStyle>
#include <QWidget>

namespace {

constexpr int CaptionIndent = 8;
constexpr int CaptionPadding = 2;

}

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent)
{
}

QRect GroupBox::CaptionRect() const
{
    const QFontMetrics metrics = fontMetrics();
    // Measured with the mnemonic flag, as the text is drawn, so the ampersand in "&Size" adds no
    // width.
    return QRect(CaptionIndent + CaptionPadding, 0,
                 metrics.size(Qt::TextShowMnemonic, title()).width(), metrics.height());
}

void GroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int frameTop = title().isEmpty() ? 0 : metrics.height() / 2;
    // A one-pixel pen draws a rectangle's right and bottom lines at left + width and top + height:
    // in a box 100 wide, dark falls on x = 98, light on 99, the last column.
    const QRect frame = rect().adjusted(0, frameTop, -1, -1);
    // Etched: a dark line with a light one just inside and below it.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty())
        return;
    // The caption breaks the frame's top edge with the panel's colour.
    const QRect caption = CaptionRect();
    // Clears from x = 8, the padding before the text; it must follow both frame lines and precede
    // the text.
    painter.fillRect(caption.adjusted(-CaptionPadding, 0, CaptionPadding, 0), palette().color(QPalette::Window));
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}
