#pragma once

#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

// A dialog's own title bar: its title and a close button, nothing else, drawn
// by the style and moving the dialog when dragged. Where a Wayland desktop
// leaves the title bars to the client, Qt's own give every window minimise
// and maximise buttons, or those of the desktop's button layout, which a
// fixed-size dialog cannot use; there a dialog takes this one instead.
class DialogTitleBar : public QWidget {
    Q_OBJECT

public:
    // Gives the dialog, not yet shown, a title bar of its own where Qt would
    // draw one for it; elsewhere the desktop's stays.
    static void Decorate(QWidget* dialog);

    // Puts this title bar across the top of the dialog, in place of a frame.
    explicit DialogTitleBar(QWidget* dialog);

    // What the style draws: the dialog's title and state, and the buttons.
    QStyleOptionTitleBar Option() const;
    QRect CloseButtonRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStyle::SubControl HitTest(const QPoint& position) const;
    void FollowDialog();

    QStyle::SubControl pressed = QStyle::SC_None;
};
