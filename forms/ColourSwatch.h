#pragma once

#include <QAbstractButton>

#include <optional>

#include "ColourRef.h"

// One box of a colour picker's grid: a colour, or an empty box for a custom
// colour not yet defined.
class ColourSwatch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColourSwatch(QWidget* parent = nullptr);

    std::optional<ColourValue> Colour() const { return colour; }
    void SetColour(std::optional<ColourValue> newColour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ColourValue> colour;
};
