/*
 * Paints a colour, or the palette's base colour where none is set, as a small checkable button
 * with an outline when checked or focused.
 */
#include "ColourSwatch.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "SystemColours.h"

namespace {

constexpr int SwatchWidth = 20;
constexpr int SwatchHeight = 16;

}

ColourSwatch::ColourSwatch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ColourSwatch::SetColour(std::optional<ColourValue> newColour)
{
    colour = newColour;
    // Gives assistive tools in words, such as "#ff0000", what the box shows only by painting.
    setAccessibleName(colour ? ColourToQColor(*colour).name() : tr("undefined"));
    update();
}

QSize ColourSwatch::sizeHint() const
{
    return {SwatchWidth, SwatchHeight};
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Leaves room for the outer outline. A one-pixel pen draws one pixel past the rectangle's
    // size, so a box 20 wide is framed from 2 to 17.
    const QRect box = rect().adjusted(2, 2, -3, -3);
    painter.fillRect(box, colour ? ColourToQColor(*colour) : palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(box);
    if (isChecked() || hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, hasFocus() ? Qt::DotLine : Qt::SolidLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
