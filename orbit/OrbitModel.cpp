/*
 * Holds the drawing's state and steps its orbit with the sign function in FormulaFn, which starts
 * null and must be set first, as InitPlotState does.
 */
#include "OrbitModel.h"

#include "PlotHost.h"

PlotStateRecord PlotState;

// Leaves Zoom, StepCount and StopFlag as they are.
void InitPlotState(std::int32_t width, std::int32_t height)
{
    PlotState.FormulaFn = SignPlain;
    PlotState.a = 0.3;
    PlotState.b = 2.4;
    PlotState.c = 1.0;
    PlotState.x = 1.0;
    PlotState.y = 1.0;
    PlotState.CentreX = width / 2;
    PlotState.CentreY = height / 2;
}

void StepOrbit()
{
    // Taken from the old x, before MapStep overwrites it.
    const int t = PlotState.FormulaFn(PlotState.x);
    MapStep(PlotState.a, PlotState.b, PlotState.c, t, PlotState.x, PlotState.y);
}

int SignPlain(double x)
{
    return SignOf(x);
}

int SignX(double x)
{
    ShowFormulaLabel(LabelX);
    return SignOf(x);
}

int SignXc(double x)
{
    ShowFormulaLabel(LabelXc);
    return SignOfXMinusC(x, PlotState.c);
}

int SignBxc(double x)
{
    ShowFormulaLabel(LabelBxc);
    return SignOfBXMinusC(PlotState.b, x, PlotState.c);
}
