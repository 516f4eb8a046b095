#pragma once

#include <memory>

// libtiff's handle type, declared so that holders need not include tiffio.h.
typedef struct tiff TIFF;

namespace velmora {

// Closes a libtiff handle; TIFFClose flushes what is still buffered.
struct TiffCloser {
    void operator()(TIFF* tiff) const;
};

// An open TIFF file, closed when the handle goes away.
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

}  // namespace velmora
