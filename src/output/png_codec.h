#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "output/decode_status.h"
#include "output/image_file.h"

namespace velmora {

// Decodes a PNG with libpng the way OpenCV's reader does: palette and
// low-bit grey expanded, 16 bits kept only in kUnchanged, alpha (or a tRNS
// transparency) kept only in kUnchanged, grey from colour by libpng's own
// conversion.
DecodeStatus DecodePng(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                       cv::Mat& out);

bool LooksLikePng(const std::uint8_t* data, std::size_t size);

// Writes an 8- or 16-bit image of 1 (grey), 3 (BGR) or 4 (BGRA) channels to
// `path` as PNG, with fast compression as imwrite's defaults choose it.
// False for any other image and on any failure (the file may then be
// incomplete).
bool EncodePngFile(const std::string& path, const cv::Mat& image);

}  // namespace velmora
