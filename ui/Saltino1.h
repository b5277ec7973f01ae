#pragma once

#include <memory>

#include "Form.h"

class ColorDialog;

namespace Ui {
class Form1;
}
class WindowPlotHost;

// The about message: the program, the algorithm's source and its author.
QString AboutText();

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
    void StartButtonClick();
    void StopButtonClick();
    void ButtonClearClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button6Click();

private:
    void ShowParams();
    void ShowZoom();
    void ShowPoint();
    void CaptureToClipboard();

    std::unique_ptr<Ui::Form1> ui;
    std::unique_ptr<WindowPlotHost> plotHost;
    ColorDialog* ColorDialog1;
};
