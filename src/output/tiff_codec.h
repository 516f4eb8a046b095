#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "base/tiff_handle.h"
#include "output/decode_status.h"
#include "output/image_file.h"

namespace velmora {

// Decodes the first page of a TIFF with libtiff. Pages of up to 8 bits per
// sample (and 16-bit pages wanted as 8 bits) go through libtiff's RGBA
// interface, as OpenCV's reader does, so every compression and photometric
// libtiff knows (Group 4, JPEG, LZW, palette, YCbCr, ...) reads the same;
// 16-bit grey or RGB pages keep their samples in kUnchanged. Float and other
// unusual sample layouts are left to the codec module.
DecodeStatus DecodeTiff(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                        cv::Mat& out);

// The same for page `page` (counted from 0) of a multi-page TIFF; kFailed
// when there is no such page.
DecodeStatus DecodeTiffPage(const std::uint8_t* data, std::size_t size, int page,
                            ImageReadMode mode, cv::Mat& out);

// The same for the directory an open TIFF stands on, so that a reader going
// through the pages of one file opens it once.
DecodeStatus DecodeTiffDirectory(TIFF* tif, ImageReadMode mode, cv::Mat& out);

bool LooksLikeTiff(const std::uint8_t* data, std::size_t size);

// Writes an 8- or 16-bit grey or BGR image to `path` as one LZW-compressed
// TIFF page with horizontal prediction, as imwrite does. False for any other
// image and on any failure. (Alpha is left to OpenCV's writer: declared
// properly, it would make libtiff-based readers premultiply the colours.)
bool EncodeTiffFile(const std::string& path, const cv::Mat& image);

}  // namespace velmora
