#include "PictureBox.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QPaintEvent>
#include <QPainter>
#include <QString>

#include <cmath>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
}

void PictureBox::setPicture(const QString& path)
{
    source = path;
    decoded = QImage();
    QFile file(path);
    jpeg.Load(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (decoded.isNull() && jpeg.IsLoaded()) {
        decoded = jpeg.Decode(depth());
        ++decodeCount;
    }
    QPainter painter(this);
    // On a screen scaled by a whole number each picture pixel becomes a block
    // of screen pixels; only a fractional scale needs smoothing.
    const qreal ratio = devicePixelRatioF();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != std::floor(ratio));
    painter.drawImage(0, 0, decoded);
}
