/*
 * Connects the window's controls to the shared PlotState: slider and radio handlers store
 * parameters there, and the status panels are written from it. Start and activation enter
 * PlotLoop, which works through the plot host attached in the constructor. That host dispatches
 * pending events at each hand-over, so other handlers can run nested inside a plotting run, and
 * they end it by setting StopFlag rather than by a direct call. The signal handlers do their work
 * inside Application::Guard.
 */
#include "Saltino1.h"

#include <QIcon>
#include <QMessageBox>

#include "Application.h"
#include "Clipboard.h"
#include "ColorDialog.h"
#include "MessageWindow.h"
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
constexpr int PointPanel = 2;

constexpr int ParameterDivisor = 10;
constexpr int ZoomDivisor = 100;

// A slider's value: its position divided in extended precision.
double SliderValue(int position, int divisor)
{
    return static_cast<double>(Extended(position) / divisor);
}

// The inverse of SliderValue. Rounding matters: 0.3 as a double lies just under three tenths, so
// its extended product with 10 stays just under 3, and truncation would give position 2 instead of
// 3.
int SliderPosition(double value, int divisor)
{
    return static_cast<int>(RoundToInt64(Extended(value) * divisor));
}

QString General(double value)
{
    return FormatGeneral(value, Application::DecimalSeparator());
}

// "%6.2f"
QString PointCoordinate(double value)
{
    return FormatFixed(value, 2, 6, Application::DecimalSeparator());
}

// A copy of the screen keeps the screen's own colour depth.
QImage::Format ScreenImageFormat(int depth)
{
    // The limits are tested in ascending order, so 15 gives RGB555, 16 gives RGB16, and 24 and 32
    // both reach RGB32.
    if (depth <= 8)
        return QImage::Format_Indexed8;
    if (depth <= 15)
        return QImage::Format_RGB555;
    if (depth <= 16)
        return QImage::Format_RGB16;
    return QImage::Format_RGB32;
}

}

QString AboutText()
{
    return QStringLiteral("Saltino, algorithm by Scientific American, programmed by ")
           + QStringLiteral(SALTINO_AUTHOR_NAME) + QStringLiteral(". If you have any comment please email me at ")
           + QStringLiteral(SALTINO_AUTHOR_EMAIL);
}

TForm1::TForm1(QWidget* parent)
    : Form(parent), ui(std::make_unique<Ui::Form1>()), ColorDialog1(new ColorDialog(this))
{
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    setWindowIcon(QIcon(QStringLiteral(":/saltino.png")));
    Load([this] {
        ui->setupUi(this);
        // The host is given the drawing area and status bar that setupUi creates, so it can only
        // be built after that call.
        plotHost = std::make_unique<WindowPlotHost>(ui->PaintBox1, ui->StatusBar1);
        AttachPlotHost(plotHost.get());
    });
    ui->StartButton->setFocus();
}

TForm1::~TForm1()
{
    // Detaches only this window's own host, which is about to be destroyed; a host attached by
    // someone else since then stays in place.
    if (AttachedPlotHost() == plotHost.get())
        AttachPlotHost(nullptr);
}

void TForm1::FormCreate()
{
    Application::Guard([this] {
        const QSize pixels = ui->PaintBox1->PixelSize();
        // Must come before the sliders are set, because their positions are computed from the
        // values it leaves in PlotState: an a of 1.5 puts its slider at 15.
        InitPlotState(pixels.width(), pixels.height());
        ui->TrackBarA->SetPosition(SliderPosition(PlotState.a, ParameterDivisor));
        ui->TrackBarB->SetPosition(SliderPosition(PlotState.b, ParameterDivisor));
        ui->TrackBarC->SetPosition(SliderPosition(PlotState.c, ParameterDivisor));
        ui->TrackBarFactor->SetPosition(SliderPosition(PlotState.Zoom, ZoomDivisor));
    });
}

void TForm1::FormActivate()
{
    // The run takes place inside this call, so the handler returns only when the run does.
    Application::Guard([] { PlotLoop(); });
}

void TForm1::FormResize()
{
    Application::Guard([this] {
        const QSize pixels = ui->PaintBox1->PixelSize();
        // Moves only the centre, halving in whole pixels (301 gives 150); the orbit's point and
        // parameters stay, so a run under way carries on.
        PlotState.CentreX = pixels.width() / 2;
        PlotState.CentreY = pixels.height() / 2;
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
        // The zoom has a finer divisor than a, b and c: position 25 means 0.25 here but 2.5 there.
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

void TForm1::StartButtonClick()
{
    Application::Guard([] {
        // Clears a stop left by an earlier Stop or close request before entering the run;
        // FormActivate leaves the flag as it finds it.
        PlotState.StopFlag = false;
        PlotLoop();
    });
}

void TForm1::StopButtonClick()
{
    Application::Guard([] { PlotState.StopFlag = true; });
}

void TForm1::ButtonClearClick()
{
    Application::Guard([this] {
        ui->PaintBox1->Erase();
        // Repaints at once instead of waiting for the next frame. The orbit itself is not reset.
        ui->PaintBox1->repaint();
    });
}

void TForm1::Button1Click()
{
    Application::Guard([] {
        Application::Terminate();
        // This handler may be running inside PlotLoop, so the run is told to stop as well, letting
        // control unwind to the main event loop.
        PlotState.StopFlag = true;
    });
}

void TForm1::Button2Click()
{
    Application::Guard([this] { ShowPoint(); });
}

void TForm1::Button3Click()
{
    Application::Guard([] { MessageWindow::Show(QMessageBox::NoIcon, AboutText()); });
}

void TForm1::Button4Click()
{
    Application::Guard([this] {
        ColorDialog1->Execute(this);
        SetColor(ColorDialog1->Color());
    });
}

void TForm1::Button6Click()
{
    Application::Guard([this] { CaptureToClipboard(); });
}

void TForm1::ShowPoint()
{
    ui->StatusBar1->SetPanelText(PointPanel, QStringLiteral("x: ") + PointCoordinate(PlotState.x)
                                                 + QStringLiteral("y: ") + PointCoordinate(PlotState.y));
}

// The drawing area as the screen shows it, or, while it has no pixels at all,
// an empty clipboard.
void TForm1::CaptureToClipboard()
{
    QImage capture;
    // With an empty drawing area the capture stays a null image, and that is what Place receives.
    if (!ui->PaintBox1->size().isEmpty())
        capture = ui->PaintBox1->grab().toImage().convertToFormat(ScreenImageFormat(ui->PaintBox1->depth()));
    Clipboard::Place(capture);
}
