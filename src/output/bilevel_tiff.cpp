/*
 * Turns an 8-bit grey or BGR page into 1-bit pixels and writes them with libtiff as a single-page,
 * single-strip TIFF using CCITT Group 4 compression. PackBilevel thresholds each pixel into
 * most-significant-bit-first rows. EncodeBilevelTiffFile converts colour to grey, packs the page,
 * sets the tags, and then writes the strip and directory and flushes, returning false at the first
 * step that fails.
 */
#include "output/bilevel_tiff.h"

#include <memory>
#include <vector>

#include <tiffio.h>
#include <opencv2/imgproc.hpp>

#include "base/tiff_handle.h"

namespace velmora {

namespace {

// A pixel value strictly below this becomes a set bit, meaning dark.
constexpr uint8_t kDarkBelow = 125;

}  // namespace

std::vector<uint8_t> PackBilevel(const cv::Mat& page) {
    // Rows are padded to whole bytes: 1001 columns need 126 bytes. The 7 spare bits stay 0, which
    // is white here.
    const int bytesPerRow = (page.cols + 7) / 8;
    std::vector<uint8_t> packed(static_cast<size_t>(bytesPerRow) * static_cast<size_t>(page.rows),
                                0);
    for (int y = 0; y < page.rows; ++y) {
        const uint8_t* src = page.ptr<uint8_t>(y);
        uint8_t* dst = packed.data() + static_cast<size_t>(y) * static_cast<size_t>(bytesPerRow);
        for (int x = 0; x < page.cols; ++x) {
            // For x = 10 the bit lands in byte 1 with mask 0x80 >> 2 = 0x20.
            if (src[x] < kDarkBelow) dst[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
    return packed;
}

bool EncodeBilevelTiffFile(const std::string& path, const cv::Mat& page, int xDpi, int yDpi) {
    // Only 8-bit pages are accepted, with one channel or three; any other channel count returns
    // false below.
    if (page.empty() || page.depth() != CV_8U) return false;
    cv::Mat grey = page;
    if (page.channels() == 3) {
        cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    } else if (page.channels() != 1) {
        return false;
    }
    const std::vector<uint8_t> packed = PackBilevel(grey);
    const int bytesPerRow = (grey.cols + 7) / 8;
    // Both resolutions fall back together: 300 and 0 give 96 by 96, never a mixed pair.
    const float xRes = xDpi >= 1 && yDpi >= 1 ? static_cast<float>(xDpi) : 96.0f;
    const float yRes = xDpi >= 1 && yDpi >= 1 ? static_cast<float>(yDpi) : 96.0f;

    TiffHandle tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff) return false;
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, 0, 1);
    // The stored width is the padded byte width times 8 (1001 becomes 1008), so the padding
    // columns appear as white.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bytesPerRow * 8));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(grey.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(grey.rows));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // MinIsWhite matches the packing, where 1 means dark.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, xRes);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, yRes);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const tmsize_t size = static_cast<tmsize_t>(packed.size());
    // libtiff only reads the buffer it is given.
    if (TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(packed.data()), size) < 0) return false;
    if (!TIFFWriteDirectory(t)) return false;
    // TIFFClose flushes; a failing flush shows as a failing TIFFFlush first.
    if (!TIFFFlush(t)) return false;
    return true;
}

}  // namespace velmora
