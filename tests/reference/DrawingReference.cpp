// The engine's own drawing of the first run after start-up, for the end-to-end
// tests to hold a window's drawing area against:
//   drawing_reference PICTURE.ppm
// reads the drawing area as a binary PPM, runs the engine from the start-up
// state on a white area of that size and stops at the first hand-over where
// the two are the same pixel for pixel. A run stopped by the user stops at a
// hand-over too, so a true drawing has such a step. Prints that step count
// and exits with 0; where no step up to the counter's end gives the picture,
// says how close the nearest hand-over came, and exits with 1. The colours
// that the desktop gives the negative colour values are taken from the
// picture, each one the same wherever it is drawn.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "DispatchPolicy.h"
#include "OrbitModel.h"
#include "PlotHost.h"
#include "PlottingRun.h"

namespace {

constexpr std::uint32_t White = 0xFFFFFFFFu;

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, opaque
};

bool ReadPpm(const char* path, Picture& picture)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    file >> magic >> picture.width >> picture.height >> maximum;
    if (!file || magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    file.get();
    const auto count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    std::vector<unsigned char> bytes(count * 3);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        picture.pixels[i] = OpaqueAlpha | std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 |
                            bytes[3 * i + 2];
    return true;
}

// A point whose colour value is negative shows a colour of the desktop's,
// which only the window knows: from step 2^26 on, half the steps draw one.
// Such a pixel is drawn here as its index, marked by a zero alpha, and matches
// the picture where each index's pixels all show one colour there.
constexpr std::uint32_t SystemColourMark(std::uint32_t index) { return index; }
constexpr bool IsSystemColourMark(std::uint32_t pixel) { return pixel >> 24 == 0; }

// Draws as the window does and keeps count of how the drawing differs from
// the wanted picture, point by point, so that each hand-over can tell at once
// whether the two are the same.
class ComparingHost : public PlotHost {
public:
    explicit ComparingHost(const Picture& wanted)
        : wanted(wanted), drawn(wanted.pixels.size(), White), previous(drawn), shownFor(SystemColourTableSize)
    {
        for (std::uint32_t index = 0; index < SystemColourTableSize; ++index)
            systemColours.push_back(SystemColourMark(index));
        target = {drawn.data(), wanted.width, wanted.width, wanted.height, systemColours.data()};
        for (std::uint32_t pixel : wanted.pixels)
            differing += pixel != White;
    }

    const PixelTarget& DrawingTarget() override { return target; }

    void PointDrawn(std::int32_t column, std::int32_t row) override
    {
        if (static_cast<std::uint32_t>(column) >= static_cast<std::uint32_t>(wanted.width) ||
            static_cast<std::uint32_t>(row) >= static_cast<std::uint32_t>(wanted.height))
            return;
        const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(wanted.width) +
                               static_cast<std::size_t>(column);
        Count(previous[at], wanted.pixels[at], -1);
        previous[at] = drawn[at];
        Count(previous[at], wanted.pixels[at], +1);
    }

    void HandOver() override
    {
        const std::int64_t unlike = differing + ambiguousIndexes;
        if (unlike < fewest) {
            fewest = unlike;
            fewestAt = PlotState.StepCount;
        }
        if (unlike == 0) {
            found = true;
            PlotState.StopFlag = true;
        } else if (PlotState.StepCount >= LastHandOver) {
            PlotState.StopFlag = true;
        }
    }

    void RunEnded() override {}
    void ShowFormulaLabel(const char*) override {}

    bool found = false;
    std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
    std::int32_t fewestAt = 0;

private:
    // The counter wraps after this, and its colours come round again.
    static constexpr std::int32_t LastHandOver = 2147483640;

    // Adds or takes away one pixel, drawn as drawnPixel where the picture shows shown.
    void Count(std::uint32_t drawnPixel, std::uint32_t shown, int change)
    {
        if (!IsSystemColourMark(drawnPixel)) {
            differing += change * (drawnPixel != shown);
            return;
        }
        std::unordered_map<std::uint32_t, std::int64_t>& shownColours = shownFor[drawnPixel];
        const bool wasAmbiguous = shownColours.size() > 1;
        if ((shownColours[shown] += change) == 0)
            shownColours.erase(shown);
        ambiguousIndexes += (shownColours.size() > 1) - wasAmbiguous;
    }

    const Picture& wanted;
    std::vector<std::uint32_t> drawn;
    std::vector<std::uint32_t> previous;
    std::vector<std::uint32_t> systemColours;
    PixelTarget target;
    std::int64_t differing = 0;
    // For each system colour, how many of its pixels show each colour in the picture.
    std::vector<std::unordered_map<std::uint32_t, std::int64_t>> shownFor;
    std::int64_t ambiguousIndexes = 0;
};

}

int main(int argc, char* argv[])
{
    Picture wanted;
    if (argc != 2 || !ReadPpm(argv[1], wanted)) {
        std::fputs("usage: drawing_reference PICTURE.ppm (a binary PPM of the drawing area)\n", stderr);
        return 2;
    }
    ComparingHost host(wanted);
    InitPlotState(wanted.width, wanted.height);
    SetDispatchPolicy(DispatchPolicy::EveryHandOver(true));
    AttachPlotHost(&host);
    PlotLoop();
    AttachPlotHost(nullptr);
    if (host.found) {
        std::printf("%d\n", PlotState.StepCount);
        return 0;
    }
    std::printf("no step of the first run draws this picture; nearest: at step %d, %lld pixels or desktop colours differ\n",
                host.fewestAt, static_cast<long long>(host.fewest));
    return 1;
}
