#pragma once

#include <QDialog>

#include <vector>

#include "ColorDialog.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;
class ColourSwatch;

// The picker's window: 48 basic colours, 16 custom colours, and, once asked
// for, a part where a colour is defined by its red, green and blue and added
// to the custom colours.
class ColourPicker : public QDialog {
    Q_OBJECT

public:
    // The picker belongs to its owner's window: it stays above it, and
    // desktops keep it with it.
    ColourPicker(ColourValue colour, const ColorDialog::CustomColours& custom, QWidget* owner);

    ColourValue Chosen() const { return chosen; }
    const ColorDialog::CustomColours& Custom() const { return custom; }

    static const std::vector<ColourValue>& BasicColours();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Choose(ColourValue colour);
    void ShowChosen(ColourValue colour);
    void ShowDefinition(bool shown);
    void AddCustomColour();
    ColourValue DefinedColour() const;

    ColourValue chosen;
    ColorDialog::CustomColours custom;
    std::vector<ColourSwatch*> basicSwatches;
    std::vector<ColourSwatch*> customSwatches;
    QButtonGroup* swatches;
    int customTarget = 0;
    QWidget* definition;
    QPushButton* defineButton;
    QSpinBox* red;
    QSpinBox* green;
    QSpinBox* blue;
    QLabel* preview;
    bool placed = false;
};
