/*
 * Runs a fresh picker each time and copies its colour and custom colours back only when it was
 * accepted.
 */
#include "ColorDialog.h"

#include <QDialog>
#include <QWidget>

#include "ColourPicker.h"

ColorDialog::ColorDialog(QObject* parent) : QObject(parent)
{
}

bool ColorDialog::Execute(QWidget* owner)
{
    ColourPicker picker(colour, custom, owner);
    if (picker.exec() != QDialog::Accepted)
        return false;
    colour = picker.Chosen();
    custom = picker.Custom();
    return true;
}
