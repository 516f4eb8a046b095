#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// What stands in the way of reading a file as an image, found without
// decoding a pixel.
enum class ImageFileProblem {
    kNone,        // nothing found against it (the decoder may still fail)
    kMissing,     // no such file
    kFolder,      // a folder, not a file
    kNotAFile,    // a device, a pipe or a socket
    kUnreadable,  // no permission, or an input/output error (see `error`)
    kEmpty,       // zero bytes
    kCorrupt,     // the signature of a format, but its header is damaged or cut short
    kTooLarge,    // more pixels than ImagePixelLimit(), or a side too long for any reader
};

struct ImageFileInfo {
    ImageFileProblem problem = ImageFileProblem::kNone;
    int error = 0;           // errno, for kUnreadable
    std::string format;      // "JPEG", "PNG", "TIFF", "BMP", "PNM", "WebP"; "" when unknown
    std::int64_t width = 0;  // of the largest page; 0 when the format is unknown
    std::int64_t height = 0;
    int pages = 1;  // a TIFF may hold several
};

// Reads only the file's header (for TIFF, every page's directory) and checks
// it against the pixel limit, so that an image bomb is refused before the
// decoder allocates anything. Formats it does not know come back with no
// size; their reader checks the limit itself.
ImageFileInfo ProbeImageFile(const std::string& path);

// The problem in words, for a message after the file's name: "does not
// exist", "is a folder", "is 30000 x 30000 pixels (900.0 megapixels), above
// the limit of 100.0 megapixels (IMAGE/MaxPixels)", ...
std::string DescribeImageProblem(const ImageFileInfo& info);

}  // namespace velmora
