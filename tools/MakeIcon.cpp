// Draws the application icon from the program's own orbit: 32 x 32 pixels in the
// 16 colours of the VGA palette, opaque, the points coloured by their step and
// lighter near the centre.
//
//   make_icon resources/saltino.png

#include <QColor>
#include <QImage>

#include <array>
#include <cstdio>
#include <vector>

#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"

namespace {

constexpr int Size = 32;

const QList<QRgb> VgaPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// The orbit drawn into memory; 0 where no point landed.
class StepGrid : public PlotHost {
public:
    StepGrid() : steps(Size * Size, 0)
    {
        systemColours.fill(0);
        target.bits = steps.data();
        target.stride = Size;
        target.width = Size;
        target.height = Size;
        target.systemColours = systemColours.data();
    }

    const PixelTarget& DrawingTarget() override { return target; }
    void HandOver() override { PlotState.StopFlag = PlotState.StepCount >= StepsToRun; }
    void RunEnded() override {}
    void ShowFormulaLabel(const char*) override {}

    std::uint32_t ColourAt(int column, int row) const { return steps[static_cast<std::size_t>(row * Size + column)]; }

    static constexpr int StepsToRun = 4000;

private:
    std::vector<std::uint32_t> steps;
    std::array<std::uint32_t, SystemColourTableSize> systemColours;
    PixelTarget target;
};

}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    StepGrid grid;
    AttachPlotHost(&grid);
    InitPlotState(Size, Size);
    PlotState.CentreX -= 2;
    PlotState.Zoom = 5;
    PlotLoop();

    QImage icon(Size, Size, QImage::Format_Indexed8);
    icon.setColorTable(VgaPalette);
    icon.fill(0);
    const QList<int> bright = {9, 10, 11, 12, 13, 14};
    const QList<int> light = {15, 7, 11, 14};
    for (int row = 0; row < Size; ++row) {
        for (int column = 0; column < Size; ++column) {
            const std::uint32_t argb = grid.ColourAt(column, row);
            if (argb == 0)
                continue;
            // Below 2^19 steps a point's colour holds its step: red 32 * (n mod 8), green n div 8.
            const int step = ((argb >> 16) & 0xFF) / 32 + 8 * ((argb >> 8) & 0xFF);
            const int dx = column - Size / 2;
            const int dy = row - Size / 2;
            const bool nearCentre = dx * dx + dy * dy < 30;
            const QList<int>& colours = nearCentre ? light : bright;
            icon.setPixel(column, row, static_cast<uint>(colours[step % colours.size()]));
        }
    }
    return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
