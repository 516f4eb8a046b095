#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "output/decode_status.h"
#include "output/image_file.h"

namespace velmora {

// Fills `data` with up to `size` bytes of the input; returns how many, 0 at
// its end or on a read error.
using ByteReader = std::function<std::size_t(std::uint8_t* data, std::size_t size)>;

// True when the bytes start like a binary grey or colour PNM (P5, P6), the
// variants scanners and camera tools write. Every other PNM (ASCII, bitmaps)
// is left to the codec module.
bool LooksLikePnm(const std::uint8_t* data, std::size_t size);

// Decodes a binary PGM or PPM of 8-bit samples (maxval 255) as OpenCV's
// reader does: colour as BGR, grey from colour by imread's own fixed-point
// luma, grey to colour by copying. The pixels are read straight into `out`
// a band of rows at a time, so a camera-sized frame is never held twice.
// kNotHandled (nothing decoded) for 16-bit and other maxvals; kFailed for a
// broken or over-large header and for data that ends before the image.
DecodeStatus DecodePnm(const ByteReader& read, ImageReadMode mode, cv::Mat& out);

// The same for a PNM in memory.
DecodeStatus DecodePnm(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                       cv::Mat& out);

}  // namespace velmora
