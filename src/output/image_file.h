#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

namespace velmora {

// How a decoded image is handed back. The choices and their results are those
// of OpenCV's imread flags of the same meaning, so a caller switching from
// imread sees the same pixels.
enum class ImageReadMode {
    kColor,      // 8-bit BGR; EXIF orientation applied (IMREAD_COLOR)
    kGrey,       // 8-bit one channel, the codec's own grey; EXIF applied (IMREAD_GRAYSCALE)
    kAnyColor,   // 8-bit, one channel for grey files, BGR otherwise; EXIF applied (IMREAD_ANYCOLOR)
    kUnchanged,  // as stored: alpha and 16 bits kept, no EXIF rotation (IMREAD_UNCHANGED)
};

// Reads the image in the file at `path`; the format follows the content, not
// the name. JPEG, PNG and TIFF are decoded in-process; every other format goes
// through the OpenCV codec module, loaded on first use. Returns an empty
// matrix when the file is missing, unreadable, damaged, truncated or of a
// format nothing here can read. Never throws.
cv::Mat ReadImageFile(const std::string& path, ImageReadMode mode);

// Why the last ReadImageFile or DecodeImage of this thread came back empty,
// in the decoder's words ("Premature end of JPEG file", "Corrupt JPEG data:
// premature end of data segment"); "" when it did not say.
std::string LastImageReadProblem();

// The same for an encoded image in memory (a camera's MJPEG frame, a file
// read elsewhere).
cv::Mat DecodeImage(const std::uint8_t* data, std::size_t size, ImageReadMode mode);

// Writes `image` to `path` in the format its extension names (case does not
// matter), as OpenCV's imwrite does with default parameters: ".jpg"/".jpeg"
// JPEG quality 95, ".png" PNG, ".tif"/".tiff" LZW TIFF in-process, any other
// extension through the codec module. Writes `path` directly, so a failed
// write may leave an incomplete file (callers that need all-or-nothing wrap
// it in an AtomicFile). False on any failure.
bool WriteImageFile(const std::string& path, const cv::Mat& image);

}  // namespace velmora
