#include "PictureBox.h"

#include <QFile>
#include <QPainter>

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
    painter.drawImage(0, 0, decoded);
}
