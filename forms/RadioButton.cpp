/*
 * Turns the button's toggled signal into OnClick, dropping the one for unchecking.
 */
#include "RadioButton.h"

#include <QAbstractButton>
#include <QWidget>

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent)
{
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            emit OnClick();
    });
}
