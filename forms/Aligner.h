#pragma once

#include <QObject>

class QWidget;

// Keeps the controls that carry an "Align" property ("alTop", "alBottom",
// "alLeft", "alRight" or "alClient") docked to their parent's edges: on every
// resize of the parent, top and bottom ones first, then left and right, then
// the one that fills the rest, each group in the order of the parent's children.
class Aligner : public QObject {
    Q_OBJECT

public:
    // Aligns every container below root that holds aligned controls, and again
    // whenever one of them is resized.
    static void Install(QWidget* root);

    static void Align(QWidget* container);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit Aligner(QObject* parent) : QObject(parent) {}
};
