#pragma once

#include "OrbitModel.h"

// The sign the map takes for formula 1 sign(x), 2 sign(x-c) or 3 sign(b*x-c),
// in the given arithmetic, without the formula labels a run would show.
template <typename Real = Extended>
int FormulaSign(int formula, double b, double c, double x)
{
    switch (formula) {
    case 2:
        return SignOfXMinusC<Real>(x, c);
    case 3:
        return SignOfBXMinusC<Real>(b, x, c);
    default:
        return SignOf(x);
    }
}
