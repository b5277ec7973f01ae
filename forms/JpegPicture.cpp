/*
 * Reads JPEG data from memory in two separate runs over the same bytes: Load keeps them and copies
 * out the header, and Decode sets up a fresh decompressor to produce the pixels. In both, a fatal
 * libjpeg error jumps back to the setjmp in the running method, which releases the decompressor
 * and returns false or a null image.
 */
#include "JpegPicture.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back to the call that started the work.
struct ErrorManager {
    // Must stay first: LeaveOnError casts libjpeg's pointer to this member back to the whole
    // structure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void LeaveOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

void SetUpErrors(jpeg_decompress_struct& info, ErrorManager& errors)
{
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = LeaveOnError;
    errors.manager.output_message = IgnoreMessage;
}

void SetSource(jpeg_decompress_struct& info, const QByteArray& data)
{
    // libjpeg reads from this buffer without copying it, so the bytes must outlive the
    // decompression.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
}

}

bool JpegPicture::Load(const QByteArray& bytes)
{
    data = bytes;
    header = Header();
    jpeg_decompress_struct info;
    ErrorManager errors;
    SetUpErrors(info, errors);
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        // Leaves IsLoaded false, so Decode gives a null image after a failed load.
        header = Header();
        return false;
    }
    SetSource(info, data);
    jpeg_read_header(&info, TRUE);
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.components = info.num_components;
    header.progressive = info.progressive_mode;
    header.jfif = info.saw_JFIF_marker;
    header.densityUnit = info.density_unit;
    header.xDensity = info.X_density;
    header.yDensity = info.Y_density;
    header.lumaHorizontalSampling = info.comp_info[0].h_samp_factor;
    header.lumaVerticalSampling = info.comp_info[0].v_samp_factor;
    jpeg_destroy_decompress(&info);
    return true;
}

QImage JpegPicture::Decode(int displayDepth) const
{
    if (!IsLoaded())
        return QImage();
    const bool paletted = displayDepth <= 8;
    // Everything the error path needs exists before setjmp and is not
    // reassigned after it.
    QImage image(header.width, header.height, paletted ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    QList<QRgb> palette(MaxPaletteColours, qRgb(0, 0, 0));
    jpeg_decompress_struct info;
    ErrorManager errors;
    SetUpErrors(info, errors);
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    SetSource(info, data);
    jpeg_read_header(&info, TRUE);
    // Output settings go after reading the header, which resets them to defaults, and before
    // decompression starts.
    info.out_color_space = JCS_RGB;
    if (paletted) {
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = MaxPaletteColours;
        info.two_pass_quantize = TRUE;
    }
    jpeg_start_decompress(&info);
    // The image was sized from the header kept by Load; larger output would run past its buffer,
    // so any difference takes the error path.
    if (static_cast<int>(info.output_width) != header.width || static_cast<int>(info.output_height) != header.height)
        LeaveOnError(reinterpret_cast<j_common_ptr>(&info));
    while (info.output_scanline < info.output_height) {
        // Rows are padded to four bytes: 5 RGB pixels take 15 bytes, but the stride is 16. Reading
        // a row advances output_scanline, which ends the loop.
        JSAMPROW row = bits + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    int colours = 0;
    if (paletted) {
        // The quantizer may settle on fewer than 236 colours. Its colour map belongs to the
        // decompressor, so it is copied before that is released.
        colours = info.actual_number_of_colors;
        for (int i = 0; i < colours; ++i)
            palette[i] = qRgb(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (paletted) {
        palette.resize(colours);
        image.setColorTable(palette);
    }
    return image;
}
