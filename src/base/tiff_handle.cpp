/*
 * Wraps libtiff handles in an owning pointer and opens files through per-call open options whose
 * error and warning handlers do nothing.
 */
#include "base/tiff_handle.h"

#include <tiffio.h>

namespace velmora {

void TiffCloser::operator()(TIFF* tiff) const {
    if (tiff != nullptr) TIFFClose(tiff);
}

namespace {

// Returning 1 tells libtiff the message was handled, so libtiff's global handler does not print
// it.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

TiffHandle OpenTiffFile(const std::string& path, const char* mode) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentHandler, nullptr);
    return TiffHandle(TIFFOpenExt(path.c_str(), mode, options.get()));
}

}  // namespace velmora
