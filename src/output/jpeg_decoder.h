#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "output/decode_status.h"
#include "output/image_file.h"

namespace velmora {

// Decodes a baseline or progressive JPEG with libjpeg-turbo: three channels
// as BGR, one as grey, grey output as libjpeg's own luma (as OpenCV gives it).
// `orientation` receives the EXIF orientation (1..8; 1 when there is none);
// applying it is the caller's choice. A stream that is cut off or damaged
// (data that ends before the image does, with or without an end marker,
// corrupt entropy data) fails rather than coming back grey-filled, with
// libjpeg's message in `why` ("Premature end of JPEG file"). CMYK/YCCK files
// are left to the codec module.
DecodeStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                        cv::Mat& out, int& orientation, std::string* why = nullptr);

// A colour JPEG decoded at 1/scaleDenom of its size (1, 2, 4 or 8; the
// result is the size divided and rounded up) by libjpeg's DCT scaling, as
// BGR, with DecodeJpeg's strictness about damaged streams. `fast` takes the
// integer IDCT and plain chroma upsampling: a little less exact, for
// pictures that are only looked at. The EXIF orientation is not applied (a
// camera's stream carries none). Streams without Huffman tables (MJPEG)
// decode with the standard tables.
DecodeStatus DecodeJpegReduced(const std::uint8_t* data, std::size_t size, int scaleDenom,
                               bool fast, cv::Mat& out, std::string* why = nullptr);

// Whether the bytes are one whole, sound JPEG stream: every scan decodes
// (entropy data included, at 1/8 scale to keep it cheap) with no sign of a
// cut-off or damaged stream, and the image is within the pixel limit. A file
// that passes can be embedded in a document as it is.
// `why` (when given) receives libjpeg's words for a stream that is not.
bool IsSoundJpeg(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);

// True when the bytes start like a JPEG stream.
bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size);

}  // namespace velmora
