#include "Saltino1.h"

#include <QIcon>

#include "Application.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"
#include "WindowPlotHost.h"
#include "ui_Saltino1.h"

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
    Application::Guard([this] { InitPlotState(ui->PaintBox1->width(), ui->PaintBox1->height()); });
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
