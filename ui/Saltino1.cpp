#include "Saltino1.h"

#include <QIcon>

#include "Application.h"
#include "Extended.h"
#include "NumberFormat.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"
#include "WindowPlotHost.h"
#include "ui_Saltino1.h"

namespace {

constexpr int ParametersPanel = 0;
constexpr int ZoomPanel = 1;

constexpr int ParameterDivisor = 10;
constexpr int ZoomDivisor = 100;

// A slider's value: its position divided in extended precision.
double SliderValue(int position, int divisor)
{
    return static_cast<double>(Extended(position) / divisor);
}

int SliderPosition(double value, int divisor)
{
    return static_cast<int>(RoundToInt64(Extended(value) * divisor));
}

QString General(double value)
{
    return FormatGeneral(value, Application::DecimalSeparator());
}

}

TForm1::TForm1(QWidget* parent) : Form(parent), ui(std::make_unique<Ui::Form1>())
{
    setWindowIcon(QIcon(QStringLiteral(":/saltino.png")));
    Load([this] {
        ui->setupUi(this);
        plotHost = std::make_unique<WindowPlotHost>(ui->PaintBox1, ui->StatusBar1);
        AttachPlotHost(plotHost.get());
    });
    ui->StartButton->setFocus();
}

TForm1::~TForm1()
{
    if (AttachedPlotHost() == plotHost.get())
        AttachPlotHost(nullptr);
}

void TForm1::FormCreate()
{
    Application::Guard([this] {
        InitPlotState(ui->PaintBox1->width(), ui->PaintBox1->height());
        ui->TrackBarA->SetPosition(SliderPosition(PlotState.a, ParameterDivisor));
        ui->TrackBarB->SetPosition(SliderPosition(PlotState.b, ParameterDivisor));
        ui->TrackBarC->SetPosition(SliderPosition(PlotState.c, ParameterDivisor));
        ui->TrackBarFactor->SetPosition(SliderPosition(PlotState.Zoom, ZoomDivisor));
    });
}

void TForm1::FormActivate()
{
    Application::Guard([] { PlotLoop(); });
}

void TForm1::FormResize()
{
    Application::Guard([this] {
        PlotState.CentreX = ui->PaintBox1->width() / 2;
        PlotState.CentreY = ui->PaintBox1->height() / 2;
    });
}

void TForm1::FormCloseQuery(bool&)
{
    Application::Guard([] { PlotState.StopFlag = true; });
}

void TForm1::TrackBarAChange()
{
    Application::Guard([this] {
        PlotState.a = SliderValue(ui->TrackBarA->Position(), ParameterDivisor);
        ShowParams();
    });
}

void TForm1::TrackBarBChange()
{
    Application::Guard([this] {
        PlotState.b = SliderValue(ui->TrackBarB->Position(), ParameterDivisor);
        ShowParams();
    });
}

void TForm1::TrackBarCChange()
{
    Application::Guard([this] {
        PlotState.c = SliderValue(ui->TrackBarC->Position(), ParameterDivisor);
        ShowParams();
    });
}

void TForm1::TrackBarFactorChange()
{
    Application::Guard([this] {
        PlotState.Zoom = SliderValue(ui->TrackBarFactor->Position(), ZoomDivisor);
        ShowZoom();
    });
}

void TForm1::RadioButtonxClick()
{
    Application::Guard([] { PlotState.FormulaFn = SignX; });
}

void TForm1::RadioButtonxcClick()
{
    Application::Guard([] { PlotState.FormulaFn = SignXc; });
}

void TForm1::RadioButtonbxcClick()
{
    Application::Guard([] { PlotState.FormulaFn = SignBxc; });
}

void TForm1::ShowParams()
{
    ui->StatusBar1->SetPanelText(ParametersPanel, QStringLiteral("a: ") + General(PlotState.a) + QStringLiteral(", b: ")
                                                      + General(PlotState.b) + QStringLiteral(", c: ") + General(PlotState.c));
}

void TForm1::ShowZoom()
{
    ui->StatusBar1->SetPanelText(ZoomPanel, QStringLiteral("Zoom: ") + General(PlotState.Zoom));
}
