#pragma once

#include <memory>
#include <string>

// libtiff's handle type, declared so that holders need not include tiffio.h.
typedef struct tiff TIFF;

namespace velmora {

// Closes a libtiff handle; TIFFClose flushes what is still buffered.
struct TiffCloser {
    void operator()(TIFF* tiff) const;
};

// An open TIFF file, closed when the handle goes away.
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// TIFFOpen with libtiff's error and warning messages kept out of the
// program's output: a failing call reports through its return value. Null
// when the file cannot be opened as a TIFF.
TiffHandle OpenTiffFile(const std::string& path, const char* mode);

}  // namespace velmora
