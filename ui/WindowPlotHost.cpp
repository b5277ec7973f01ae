#include "WindowPlotHost.h"

#include "Application.h"
#include "PaintBox.h"
#include "StatusBar.h"

WindowPlotHost::WindowPlotHost(PaintBox* drawingArea, StatusBar* statusBar)
    : drawingArea(drawingArea), statusBar(statusBar)
{
    sinceFrame.start();
}

const PixelTarget& WindowPlotHost::DrawingTarget()
{
    return drawingArea->Target();
}

void WindowPlotHost::HandOver()
{
    if (sinceFrame.hasExpired(FrameIntervalMs)) {
        drawingArea->update();
        sinceFrame.restart();
    }
    Application::ProcessMessages();
}

// The last points of a run reach the screen at the next repaint.
void WindowPlotHost::RunEnded()
{
    drawingArea->update();
}

void WindowPlotHost::ShowFormulaLabel(const char* label)
{
    statusBar->SetPanelText(FormulaPanel, QString::fromLatin1(label));
}

// The point is a canvas pixel; the widget repaints in its own units.
void WindowPlotHost::PointDrawn(std::int32_t column, std::int32_t row)
{
    const qreal ratio = drawingArea->Canvas().devicePixelRatio();
    drawingArea->repaint(QRectF(column / ratio, row / ratio, 1 / ratio, 1 / ratio).toAlignedRect());
}
