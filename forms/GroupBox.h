#pragma once

#include <QGroupBox>

// A framed panel: an etched frame with the caption set into its top edge, and
// nothing painted inside, so the panel's own colour shows unchanged.
class GroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit GroupBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
