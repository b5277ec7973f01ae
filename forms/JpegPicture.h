#pragma once

#include <QByteArray>
#include <QImage>

// A JFIF picture decoded with libjpeg: the header is read when the data is
// loaded, the pixels only when asked for.
class JpegPicture {
public:
    struct Header {
        int width = 0;
        int height = 0;
        int components = 0;
        bool progressive = false;
        bool jfif = false;
        int densityUnit = 0;  // 1: dots per inch
        int xDensity = 0;
        int yDensity = 0;
        int lumaHorizontalSampling = 0;
        int lumaVerticalSampling = 0;
    };

    // Keeps the data and reads its header; false if it is no readable JPEG.
    bool Load(const QByteArray& data);

    bool IsLoaded() const { return header.width > 0; }
    const Header& PictureHeader() const { return header; }

    // The largest palette a display of 8 bits per pixel or less gets.
    static constexpr int MaxPaletteColours = 236;

    // The full-size pixels in 24-bit colour, or, for a display of at most
    // 8 bits per pixel, reduced to a palette of its own; a null image if the
    // data cannot be decoded.
    QImage Decode(int displayDepth) const;

private:
    QByteArray data;
    Header header;
};
