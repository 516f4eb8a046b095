#include "base/tiff_handle.h"

#include <tiffio.h>

namespace velmora {

void TiffCloser::operator()(TIFF* tiff) const {
    if (tiff != nullptr) TIFFClose(tiff);
}

}  // namespace velmora
