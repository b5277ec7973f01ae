#pragma once

#include <QElapsedTimer>

#include "PlotHost.h"

class PaintBox;
class StatusBar;

// The main window's side of the plotting run: points go into the drawing
// area's canvas, which is shown at display rate rather than after every point
// (unless the policy asks for a repaint per point); a hand-over dispatches the
// window's pending events.
class WindowPlotHost : public PlotHost {
public:
    WindowPlotHost(PaintBox* drawingArea, StatusBar* statusBar);

    const PixelTarget& DrawingTarget() override;
    void HandOver() override;
    void RunEnded() override;
    void ShowFormulaLabel(const char* label) override;
    void PointDrawn(std::int32_t column, std::int32_t row) override;

    static constexpr int FormulaPanel = 3;
    static constexpr int FrameIntervalMs = 16;

private:
    PaintBox* drawingArea;
    StatusBar* statusBar;
    QElapsedTimer sinceFrame;
};
