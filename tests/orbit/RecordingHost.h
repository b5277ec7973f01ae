/*
 * Gives the engine a plot host whose pixels lie in a buffer the object owns, so a test can inspect
 * what was drawn. The constructor fills the buffer with background, aims the target inside the
 * guard band and attaches the object; the destructor attaches null. Drawing goes through the
 * target, while the overridden calls append to public records that the test reads afterwards.
 * Nothing here clears those records.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "OrbitModel.h"
#include "PlotHost.h"

// A drawing area in plain memory with a guard band around it, which records the
// hand-overs and the labels the engine passes on.
class RecordingHost : public PlotHost {
public:
    static constexpr int Guard = 8;
    static constexpr std::uint32_t Background = 0x00000000u;  // transparent: never a drawn colour

    RecordingHost(int width, int height)
        : width(width), height(height),
          memory(static_cast<std::size_t>((width + 2 * Guard) * (height + 2 * Guard)), Background)
    {
        for (int i = 0; i < SystemColourTableSize; ++i)
            systemColours[i] = SystemColourArgb(i);
        target.stride = width + 2 * Guard;
        // Skips Guard whole rows and Guard columns: for a width of 100 the stride is 116 and pixel
        // (0, 0) is element 8 * 116 + 8 = 936. The pointer holds only while memory is not resized.
        target.bits = memory.data() + Guard * target.stride + Guard;
        target.width = width;
        target.height = height;
        target.systemColours = systemColours;
        AttachPlotHost(this);
    }
    ~RecordingHost() override { AttachPlotHost(nullptr); }

    // Distinct from every colour with a zero top byte, so a test can tell which
    // system colour index was drawn.
    static std::uint32_t SystemColourArgb(int index) { return 0x7F5A0000u | static_cast<std::uint32_t>(index); }

    const PixelTarget& DrawingTarget() override { return target; }

    void HandOver() override
    {
        // A hand-over made from within onHandOver raises the depth to 2, and the maximum keeps
        // that; without nesting it stays at 1.
        ++handOverDepth;
        maxHandOverDepth = std::max(maxHandOverDepth, handOverDepth);
        handOverCounts.push_back(PlotState.StepCount);
        if (onHandOver)
            onHandOver();
        --handOverDepth;
    }

    void RunEnded() override { ++runsEnded; }

    void ShowFormulaLabel(const char* label) override { labels.emplace_back(label); }

    std::uint32_t Pixel(int column, int row) const { return target.bits[row * target.stride + column]; }

    // Every pixel of the area that is not background.
    std::set<std::uint32_t> DrawnColours() const
    {
        std::set<std::uint32_t> colours;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                if (Pixel(column, row) != Background)
                    colours.insert(Pixel(column, row));
        return colours;
    }

    int DrawnPixelCount() const
    {
        int count = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                count += Pixel(column, row) != Background;
        return count;
    }

    bool GuardBandUntouched() const
    {
        // Counts the whole buffer, band included. With 50 pixels drawn and one stray write in the
        // band this gives 51 against 50, so the test fails.
        int inside = 0;
        for (std::uint32_t value : memory)
            inside += value != Background;
        return inside == DrawnPixelCount();
    }

    // Leaves the guard band as it is, so an earlier stray write still shows in GuardBandUntouched.
    void Erase()
    {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                target.bits[row * target.stride + column] = Background;
    }

    std::function<void()> onHandOver;
    std::vector<std::int32_t> handOverCounts;
    std::vector<std::string> labels;
    int runsEnded = 0;
    int maxHandOverDepth = 0;

private:
    int width;
    int height;
    std::vector<std::uint32_t> memory;
    std::uint32_t systemColours[SystemColourTableSize];
    PixelTarget target;
    int handOverDepth = 0;
};
