// libtiff, opened on the first TIFF read or write (base/lazy_library.h):
// most runs of the command-line program never touch a TIFF, and libtiff
// with the codecs it links (WebP, LERC, JBIG, libdeflate) cost every start.
#include <cstdarg>

#include <tiffio.h>

#include "base/lazy_library.h"

namespace {

// The library named by the build's VELMORA_TIFF_SONAME, shared by every forwarder below; the
// unnamed namespace keeps other translation units from reaching it directly.
velmora::CLazyLibrary g_tiff(VELMORA_TIFF_SONAME);

}  // namespace

// Each line defines one libtiff entry point that goes through g_tiff: the macro takes the loader,
// the function's name, its parameter list as tiffio.h declares it, and the argument list to pass
// on, which must name those parameters in the same order.
VELMORA_LAZY_FORWARD(g_tiff, TIFFOpen, (const char* name, const char* mode), (name, mode))
VELMORA_LAZY_FORWARD(g_tiff, TIFFOpenExt,
                     (const char* name, const char* mode, TIFFOpenOptions* options),
                     (name, mode, options))
VELMORA_LAZY_FORWARD(g_tiff, TIFFClientOpenExt,
                     (const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                      TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                      TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap,
                      TIFFOpenOptions* options),
                     (name, mode, client, read, write, seek, close, size, map, unmap, options))
VELMORA_LAZY_FORWARD(g_tiff, TIFFClose, (TIFF * tiff), (tiff))
VELMORA_LAZY_FORWARD(g_tiff, TIFFFlush, (TIFF * tiff), (tiff))
VELMORA_LAZY_FORWARD(g_tiff, TIFFOpenOptionsAlloc, (), ())
VELMORA_LAZY_FORWARD(g_tiff, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options))
VELMORA_LAZY_FORWARD(g_tiff, TIFFOpenOptionsSetErrorHandlerExtR,
                     (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),
                     (options, handler, data))
VELMORA_LAZY_FORWARD(g_tiff, TIFFOpenOptionsSetWarningHandlerExtR,
                     (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),
                     (options, handler, data))
VELMORA_LAZY_FORWARD(g_tiff, TIFFDefaultStripSize, (TIFF * tiff, uint32_t request), (tiff, request))
VELMORA_LAZY_FORWARD(g_tiff, TIFFIsTiled, (TIFF * tiff), (tiff))
VELMORA_LAZY_FORWARD(g_tiff, TIFFReadDirectory, (TIFF * tiff), (tiff))
VELMORA_LAZY_FORWARD(g_tiff, TIFFSetDirectory, (TIFF * tiff, tdir_t directory), (tiff, directory))
VELMORA_LAZY_FORWARD(g_tiff, TIFFWriteDirectory, (TIFF * tiff), (tiff))
VELMORA_LAZY_FORWARD(g_tiff, TIFFRGBAImageOK, (TIFF * tiff, char message[1024]), (tiff, message))
VELMORA_LAZY_FORWARD(g_tiff, TIFFReadRGBAImageOriented,
                     (TIFF * tiff, uint32_t width, uint32_t height, uint32_t* raster,
                      int orientation, int stop),
                     (tiff, width, height, raster, orientation, stop))
VELMORA_LAZY_FORWARD(g_tiff, TIFFScanlineSize, (TIFF * tiff), (tiff))
VELMORA_LAZY_FORWARD(g_tiff, TIFFReadScanline,
                     (TIFF * tiff, void* buffer, uint32_t row, uint16_t sample),
                     (tiff, buffer, row, sample))
VELMORA_LAZY_FORWARD(g_tiff, TIFFWriteScanline,
                     (TIFF * tiff, void* buffer, uint32_t row, uint16_t sample),
                     (tiff, buffer, row, sample))
VELMORA_LAZY_FORWARD(g_tiff, TIFFWriteEncodedStrip,
                     (TIFF * tiff, uint32_t strip, void* data, tmsize_t size),
                     (tiff, strip, data, size))
VELMORA_LAZY_FORWARD(g_tiff, TIFFVSetField, (TIFF * tiff, uint32_t tag, va_list values),
                     (tiff, tag, values))
VELMORA_LAZY_FORWARD(g_tiff, TIFFVGetField, (TIFF * tiff, uint32_t tag, va_list values),
                     (tiff, tag, values))
VELMORA_LAZY_FORWARD(g_tiff, TIFFVGetFieldDefaulted, (TIFF * tiff, uint32_t tag, va_list values),
                     (tiff, tag, values))

// The variadic field calls pass their arguments on as libtiff's va_list
// variants do.
extern "C" int TIFFSetField(TIFF* tiff, uint32_t tag, ...) {
    // A variadic argument list cannot be passed through a fixed parameter list, so the variadic
    // field calls are written by hand: va_start captures what follows tag, and the forwarded
    // va_list variant reads it.
    va_list values;
    va_start(values, tag);
    // TIFFVSetField is the forwarder defined above, so this call reaches libtiff through g_tiff as
    // well.
    const int result = TIFFVSetField(tiff, tag, values);
    // va_end must run before the function returns, which is why the result is held in a local
    // first.
    va_end(values);
    return result;
}

// extern "C" gives these three definitions the unmangled names tiffio.h declares; for a get, the
// trailing arguments are pointers that libtiff fills with the tag's values.
extern "C" int TIFFGetField(TIFF* tiff, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int result = TIFFVGetField(tiff, tag, values);
    va_end(values);
    return result;
}

// Like TIFFGetField, except that libtiff supplies the tag's default value when the directory does
// not set the tag.
extern "C" int TIFFGetFieldDefaulted(TIFF* tiff, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    // Same va_start, call and va_end order as the two functions above.
    const int result = TIFFVGetFieldDefaulted(tiff, tag, values);
    va_end(values);
    return result;
}
