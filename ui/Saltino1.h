#pragma once

#include <memory>

#include "Form.h"

namespace Ui {
class Form1;
}
class WindowPlotHost;

// The main window: the drawing area, the control panel and the status line.
class TForm1 : public Form {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

public slots:
    void FormCreate();
    void FormActivate();
    void FormResize();
    void FormCloseQuery(bool& CanClose);
    void TrackBarAChange();
    void TrackBarBChange();
    void TrackBarCChange();
    void TrackBarFactorChange();
    void RadioButtonxClick();
    void RadioButtonxcClick();
    void RadioButtonbxcClick();

private:
    void ShowParams();
    void ShowZoom();

    std::unique_ptr<Ui::Form1> ui;
    std::unique_ptr<WindowPlotHost> plotHost;
};
