// Draws the application icon from the program's own orbit: 32 x 32 pixels in the
// 16 colours of the VGA palette, opaque, the points coloured by their step and
// lighter near the centre. A larger size draws the same figure anew at that size,
// one point a pixel, with as many more steps as it has more pixels.
//
//   make_icon [SIZE] resources/saltino.png

#include <QColor>
#include <QImage>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DispatchPolicy.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"

namespace {

constexpr int DesignSize = 32;
constexpr int DesignSteps = 4000;

const QList<QRgb> VgaPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// The orbit drawn into memory; 0 where no point landed.
class StepGrid : public PlotHost {
public:
    StepGrid(int size, int stepsToRun) : size(size), stepsToRun(stepsToRun), steps(static_cast<std::size_t>(size * size), 0)
    {
        systemColours.fill(0);
        target.bits = steps.data();
        target.stride = size;
        target.width = size;
        target.height = size;
        target.systemColours = systemColours.data();
    }

    const PixelTarget& DrawingTarget() override { return target; }
    void HandOver() override { PlotState.StopFlag = PlotState.StepCount >= stepsToRun; }
    void RunEnded() override {}
    void ShowFormulaLabel(const char*) override {}

    std::uint32_t ColourAt(int column, int row) const { return steps[static_cast<std::size_t>(row * size + column)]; }

private:
    int size;
    int stepsToRun;
    std::vector<std::uint32_t> steps;
    std::array<std::uint32_t, SystemColourTableSize> systemColours;
    PixelTarget target;
};

}

int main(int argc, char* argv[])
{
    const int size = argc == 3 ? std::atoi(argv[1]) : DesignSize;
    if ((argc != 2 && argc != 3) || size < DesignSize || size % 16 != 0) {
        std::fprintf(stderr, "usage: %s [SIZE, a multiple of 16 from 32] OUTPUT.png\n", argv[0]);
        return 2;
    }
    const double scale = static_cast<double>(size) / DesignSize;
    StepGrid grid(size, static_cast<int>(DesignSteps * scale * scale));
    AttachPlotHost(&grid);
    // The run ends at the first hand-over past the step count, not at a moment.
    SetDispatchPolicy(DispatchPolicy::EveryHandOver());
    InitPlotState(size, size);
    PlotState.CentreX -= static_cast<int>(2 * scale);
    PlotState.Zoom = 5 * scale;
    PlotLoop();

    QImage icon(size, size, QImage::Format_Indexed8);
    icon.setColorTable(VgaPalette);
    icon.fill(0);
    const QList<int> bright = {9, 10, 11, 12, 13, 14};
    const QList<int> light = {15, 7, 11, 14};
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const std::uint32_t argb = grid.ColourAt(column, row);
            if (argb == 0)
                continue;
            // Below 2^19 steps a point's colour holds its step: red 32 * (n mod 8), green n div 8.
            const int step = ((argb >> 16) & 0xFF) / 32 + 8 * ((argb >> 8) & 0xFF);
            const double dx = (column - size / 2) / scale;
            const double dy = (row - size / 2) / scale;
            const bool nearCentre = dx * dx + dy * dy < 30;
            const QList<int>& colours = nearCentre ? light : bright;
            icon.setPixel(column, row, static_cast<uint>(colours[step % colours.size()]));
        }
    }
    return icon.save(QString::fromLocal8Bit(argv[argc - 1]), "PNG") ? 0 : 1;
}
