#pragma once

#include <QGroupBox>
#include <QRect>

// A framed panel: an etched frame with the caption set into its top edge, and
// nothing painted inside, so the panel's own colour shows unchanged.
class GroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit GroupBox(QWidget* parent = nullptr);

    // Where the caption's text is drawn, at its full width: it starts a little
    // inside the frame's left corner, whatever room the box has.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
