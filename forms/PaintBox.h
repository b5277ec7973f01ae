#pragma once

#include <QImage>
#include <QWidget>

#include "PlotHost.h"
#include "SystemColours.h"

// The drawing area. Points are written straight into its canvas through
// Target(); the widget only shows the canvas. The canvas has one pixel for each
// pixel of the screen, so on a scaled screen a point is one device pixel. What shows behind the points is
// the colour of the window the area lies in: a resize, an Erase() and a change
// of that colour wipe the drawing. The canvas is made anew only from within a
// dispatch of events, where the plotting run reloads its view of it.
class PaintBox : public QWidget {
    Q_OBJECT

public:
    explicit PaintBox(QWidget* parent = nullptr);

    // Stays valid for the widget's life; its contents follow the canvas.
    const PixelTarget& Target() const { return target; }

    const QImage& Canvas() const { return canvas; }

    // The drawing area's size in pixels of the screen it is shown on.
    QSize PixelSize() const;

    // Fills the canvas with the background colour at once.
    void Erase();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void NewCanvas();

    QImage canvas;
    SystemColourTable systemColours;
    PixelTarget target;
    QRgb erasedWith = 0;
    bool erasePending = false;
    bool renewalPosted = false;
};
