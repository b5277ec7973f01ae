#pragma once

#include <QWidget>

#include "ColourRef.h"

// A top-level window built from a layout. It raises its create event once the
// layout is loaded, its activate event the first time it receives the focus,
// its resize event after its controls have been aligned for the new size, and
// its close query when asked to close; closing it ends the application.
class Form : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)

public:
    explicit Form(QWidget* parent = nullptr);

    ColourValue Color() const { return colour; }
    void SetColor(ColourValue newColour);

    // Shows the window and asks for the focus: without a window manager nothing
    // else would give it.
    void Show();

signals:
    void OnCreate();
    void OnActivate();
    void OnResize();
    void OnCloseQuery(bool& canClose);

protected:
    // Runs the layout's set-up (which creates the controls and attaches the
    // handlers it names), applies the layout's colours and alignments, and
    // raises the create event.
    template <class SetUp>
    void Load(SetUp&& setUpLayout)
    {
        setUpLayout();
        ApplyLayoutProperties();
        emit OnCreate();
    }

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyLayoutProperties();

    ColourValue colour = 0xFFFFFF;
    bool activated = false;
    bool closing = false;
};
