/*
 * Writes an 8-bit grey or BGR page as a baseline JPEG through libjpeg's stdio destination.
 * EncodeJpegFile checks the page and opens the file. Encode then runs one compression, with an
 * error manager that long-jumps back on a fatal library error. Last, the caller checks flush,
 * stream error and close, so a short write also counts as a failure.
 */
#include "output/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "output/jpeg_error_manager.h"

namespace velmora {

namespace {

// JFIF density fields are 16-bit, so larger values are clamped: 70000 dpi is written as 65535.
unsigned short DensityField(int dpi) {
    return static_cast<unsigned short>(dpi > 65535 ? 65535 : dpi);
}

// Everything between setjmp and the last library call uses only plain
// locals, so the long jump skips no destructor.
bool Encode(FILE* file, const cv::Mat& page, int quality, int xDpi, int yDpi) {
    jpeg_compress_struct info{};
    JpegErrorManager errors{};
    info.err = InitJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(page.cols);
    info.image_height = static_cast<JDIMENSION>(page.rows);
    if (page.channels() == 1) {
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
    } else {
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
    }
    jpeg_set_defaults(&info);
    // Out-of-range qualities are clamped, so 150 becomes 100; TRUE forces baseline-compatible
    // quantisation tables.
    jpeg_set_quality(&info, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    if (xDpi >= 1 && yDpi >= 1) {
        // Unit 1 means dots per inch.
        info.density_unit = 1;
        info.X_density = DensityField(xDpi);
        info.Y_density = DensityField(yDpi);
    } else {
        info.density_unit = 0;
        info.X_density = 1;
        info.Y_density = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row =
            const_cast<JSAMPROW>(page.ptr<JSAMPLE>(static_cast<int>(info.next_scanline)));
        // Each row is fetched by its own pointer, so a page that is a region of a larger Mat, with
        // a wider row step, still encodes correctly.
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool EncodeJpegFile(const std::string& path, const cv::Mat& page, int quality, int xDpi, int yDpi) {
    if (page.empty() || page.depth() != CV_8U || (page.channels() != 1 && page.channels() != 3)) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = Encode(file, page, quality, xDpi, yDpi);
    ok = std::fflush(file) == 0 && ok;
    ok = std::ferror(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace velmora
