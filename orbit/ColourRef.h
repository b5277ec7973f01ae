#pragma once

#include <cstdint>

// A colour value is laid out as 0x00BBGGRR. A value with a non-zero top byte is
// drawn as its low 24 bits; a negative value stands for the system colour whose
// index is its low byte, looked up in a table of 256 entries.
using ColourValue = std::int32_t;

constexpr int SystemColourTableSize = 256;

constexpr std::uint32_t OpaqueAlpha = 0xFF000000u;

// Converts to the 0xAARRGGBB layout of a 32-bit canvas.
inline std::uint32_t ColourToArgb(ColourValue colour, const std::uint32_t* systemColours)
{
    if (colour < 0)
        return systemColours[colour & 0xFF];
    // Reversing the bytes of 0xTTBBGGRR gives 0xRRGGBBTT: one instruction,
    // where the plotting run draws a point at every step.
    return OpaqueAlpha | (__builtin_bswap32(static_cast<std::uint32_t>(colour)) >> 8);
}
