// Draws the formula of the map, x <- y - f(x)*sqrt|b*x - c| above y <- a - x,
// in black on white and writes it as a baseline JFIF with 4:2:0 chroma at
// 300 dpi: the picture of the window's control panel.
//
//   QT_QPA_PLATFORM=offscreen make_formula_picture resources/formula.jpg

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int Width = 124;
constexpr int Height = 28;

QImage DrawFormula()
{
    QImage image(Width, Height, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(2, 0, Width - 2, Height / 2), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("x \u2190 y \u2212 f(x)\u00B7\u221A|b\u00B7x \u2212 c|"));
    painter.drawText(QRect(2, Height / 2, Width - 2, Height / 2), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("y \u2190 a \u2212 x"));
    return image;
}

bool WriteJpeg(const QImage& image, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);  // YCbCr, 4:2:0, baseline Huffman coding, JFIF marker
    jpeg_set_quality(&info, 90, TRUE);
    info.density_unit = 1;
    info.X_density = 300;
    info.Y_density = 300;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

}

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
        return 2;
    }
    return WriteJpeg(DrawFormula(), argv[1]) ? 0 : 1;
}
