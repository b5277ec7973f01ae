#pragma once

#include <cstdint>

// A sign function of the map: -1 or +1 by the sign of its argument.
using SignFunction = int (*)(double x);

// The whole state of the drawing, shared by the plotting run and the window's
// handlers. There is exactly one, PlotState, for the life of the process.
struct PlotStateRecord {
    double a = 0;
    double b = 0;
    double c = 0;
    double x = 0;
    double y = 0;
    SignFunction FormulaFn = nullptr;
    double Zoom = 1.0;
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;
    std::int32_t StepCount = 0;
    bool StopFlag = false;
};

extern PlotStateRecord PlotState;

// Start values of the orbit and the centre of a drawing area of the given size.
void InitPlotState(std::int32_t width, std::int32_t height);

// One step of x <- y - f(x)*sqrt|b*x - c|, y <- a - x in extended precision.
void StepOrbit();

int SignPlain(double x);
int SignX(double x);
int SignXc(double x);
int SignBxc(double x);
