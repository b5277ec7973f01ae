#include "OrbitModel.h"

#include "Extended.h"
#include "PlotHost.h"

PlotStateRecord PlotState;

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
    const double x = PlotState.x;
    const int t = PlotState.FormulaFn(x);
    const Extended root = __builtin_sqrtl(__builtin_fabsl(Extended(PlotState.b) * x - PlotState.c));
    PlotState.x = static_cast<double>(PlotState.y - t * root);
    PlotState.y = static_cast<double>(Extended(PlotState.a) - x);
}

namespace {

// Zero, negative zero included, counts as non-negative.
int SignOf(double v)
{
    return v >= 0 ? 1 : -1;
}

}

int SignPlain(double x)
{
    return SignOf(x);
}

int SignX(double x)
{
    ShowFormulaLabel("x");
    return SignOf(x);
}

int SignXc(double x)
{
    ShowFormulaLabel("xc");
    return SignOf(static_cast<double>(Extended(x) - PlotState.c));
}

int SignBxc(double x)
{
    ShowFormulaLabel("bxc");
    return SignOf(static_cast<double>(Extended(PlotState.b) * x - PlotState.c));
}
