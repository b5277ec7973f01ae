#pragma once

#include <QImage>
#include <QWidget>

#include "JpegPicture.h"

// Shows a JPEG picture at its natural size at its top-left corner; the rest of
// its frame shows the parent's background. The pixels are decoded the first
// time the picture is drawn and kept.
class PictureBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)

public:
    explicit PictureBox(QWidget* parent = nullptr);

    QString picture() const { return source; }
    // Loads the picture's data from a file or resource and reads its header.
    void setPicture(const QString& path);

    const JpegPicture& Picture() const { return jpeg; }
    int DecodeCount() const { return decodeCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString source;
    JpegPicture jpeg;
    QImage decoded;
    int decodeCount = 0;
};
