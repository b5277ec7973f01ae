#pragma once

#include <QObject>
#include <QRect>

#include <vector>

class QWidget;

// Keeps every caption of a form's controls whole in the style and font they
// are drawn in. A control whose caption fits keeps the layout's size; one
// whose caption does not grows into the free room beside it in its row (a
// centred caption to both sides, any other to the right) and then pushes its
// neighbours along. A frame drawn around controls (a group box with none of
// its own) grows in its own row where its controls would run past its edge;
// a panel cannot grow, and its controls move back from its edge instead.
// Docked controls, and so the window's client area and drawing area, keep
// their sizes, and no control changes its row, its height or its place in
// the order.
class CaptionFitter : public QObject {
    Q_OBJECT

public:
    // Remembers the layout's geometry of the controls below the form, fits
    // them, and fits them again from that geometry as the form is shown and
    // whenever its style or font changes.
    static void Install(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control {
        QWidget* widget;
        QRect layout;
        bool centred;
        std::vector<Control*> members;
        int need = 0;
    };
    struct Container {
        QWidget* widget;
        std::vector<Control> controls;
        std::vector<Control*> outermost;
    };

    explicit CaptionFitter(QWidget* form);

    // The width that a control of the given width needs for its caption to
    // show whole: that width where the caption fits it.
    static int NeededWidth(const QWidget* control, int width);

    void Fit();
    static void Fit(Container& container);
    static int Need(Control& control);
    static int PlaceAll(const std::vector<Control*>& controls, int shift, int left, int right, bool growable,
                        bool apply);

    std::vector<Container> containers;
};
