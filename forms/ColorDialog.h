#pragma once

#include <QObject>

#include <array>
#include <optional>

#include "ColourRef.h"

class QWidget;

// The colour picker: a component without a window until it is executed. Its
// colour and its custom colours live in memory for the program's life and are
// never stored anywhere.
class ColorDialog : public QObject {
    Q_OBJECT

public:
    static constexpr int CustomColourCount = 16;
    using CustomColours = std::array<std::optional<ColourValue>, CustomColourCount>;

    explicit ColorDialog(QObject* parent = nullptr);

    ColourValue Color() const { return colour; }
    void SetColor(ColourValue newColour) { colour = newColour; }
    const CustomColours& Custom() const { return custom; }

    // Opens the picker modally over the whole application, in its basic form,
    // with the current colour chosen, as a dialog of the owner's window and
    // placed on its monitor. OK makes the choice the current colour and keeps
    // the custom colours defined; Cancel changes nothing. Returns whether OK
    // was pressed.
    bool Execute(QWidget* owner);

private:
    ColourValue colour = 0;
    CustomColours custom;
};
