#pragma once

#include <QMessageBox>

// A modal message titled with the application title, with one "OK" button
// that Enter and Esc both press, centred on the screen.
class MessageWindow : public QMessageBox {
    Q_OBJECT

public:
    MessageWindow(QMessageBox::Icon icon, const QString& text);

    // Shows the message and waits until it is closed.
    static void Show(QMessageBox::Icon icon, const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame's margins as the box was last centred with them.
    QMargins centredFrame;
    bool centred = false;

    void Centre();
    void CentreAgainIfFramed();
};
