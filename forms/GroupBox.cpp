/*
 * Paints the group box by hand: two offset rectangles make the etched frame, then the caption is
 * drawn over a cleared stretch of its top edge. Without a title the frame takes the full height
 * and painting ends there.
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

void GroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // The top edge runs through the caption's middle: a font height of 16 puts it at 8.
    const int frameTop = title().isEmpty() ? 0 : metrics.height() / 2;
    const QRect frame = rect().adjusted(0, frameTop, -1, -1);
    // Etched: a dark line with a light one just inside and below it.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty())
        return;
    const QString caption = title();
    // The ampersand that marks the shortcut key is not drawn, so the width leaves it out.
    QRect captionRect(CaptionIndent, 0, metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 2 * CaptionPadding,
                      metrics.height());
    painter.fillRect(captionRect, palette().color(QPalette::Window));
    style()->drawItemText(&painter, captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                          caption, QPalette::WindowText);
}
