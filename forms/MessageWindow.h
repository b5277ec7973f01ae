#pragma once

#include <QMessageBox>
#include <QTimer>

// A modal message titled with the application title, with one "OK" button
// that Enter and Esc both press, centred on the screen; a dialog of the main
// form, where there is one.
class MessageWindow : public QMessageBox {
    Q_OBJECT

public:
    MessageWindow(QMessageBox::Icon icon, const QString& text);

    // Shows the message and waits until it is closed.
    static void Show(QMessageBox::Icon icon, const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int FramePollInterval = 50;
    static constexpr int FramePolls = 100;

    // The outer size the box was last centred with.
    QSize centredOuter;
    QTimer frameWatch;
    int framePolls = 0;

    void Centre(const QMargins& frame);
    void WatchFrame();
};
