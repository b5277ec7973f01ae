#pragma once

#include <QRgb>
#include <QSlider>

// A slider that raises its change event when the program moves it to a new
// position, and at every notification of the user's interaction with it (each
// movement while dragging, each key or page step, the end of the interaction),
// whether or not the position changed.
class TrackBar : public QSlider {
    Q_OBJECT
    // What a position stands for, position / valueDivisor, as assistive
    // technology reads and sets it.
    Q_PROPERTY(int valueDivisor READ valueDivisor WRITE setValueDivisor)

public:
    // The ticks' colour in Qt's Windows 10 style.
    static constexpr QRgb TickColour = 0xFFA5A294;

    explicit TrackBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    // Clamps into the range; raises the change event only for a new position.
    void SetPosition(int position) { setValue(position); }

    int valueDivisor() const { return divisor; }
    void setValueDivisor(int value) { divisor = value > 0 ? value : 1; }

signals:
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    template <class Handle>
    void Notify(Handle&& handle);

    bool inUserEvent = false;
    int divisor = 1;
};
