#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

#include "output/decode_status.h"
#include "output/image_file.h"

namespace velmora {

// Decodes a baseline or progressive JPEG with libjpeg-turbo: three channels
// as BGR, one as grey, grey output as libjpeg's own luma (as OpenCV gives it).
// `orientation` receives the EXIF orientation (1..8; 1 when there is none);
// applying it is the caller's choice. Data that ends before the image does
// fails rather than coming back grey-filled. CMYK/YCCK files are left to the
// codec module.
DecodeStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                        cv::Mat& out, int& orientation);

// Whether the bytes are one whole, sound JPEG stream: every scan decodes
// (entropy data included, at 1/8 scale to keep it cheap) with no sign of a
// cut-off or damaged stream, and the image is within the pixel limit. A file
// that passes can be embedded in a document as it is.
bool IsSoundJpeg(const std::uint8_t* data, std::size_t size);

// True when the bytes start like a JPEG stream.
bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size);

}  // namespace velmora
