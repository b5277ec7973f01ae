#pragma once

#include <QRadioButton>

// A radio button that raises its click event when it becomes the checked one,
// by mouse, keyboard or program; clicking the checked button raises nothing.
class RadioButton : public QRadioButton {
    Q_OBJECT

public:
    explicit RadioButton(QWidget* parent = nullptr);

signals:
    void OnClick();
};
