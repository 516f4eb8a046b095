/*
 * Decodes TIFF images held in memory into OpenCV matrices, and encodes 8- or 16-bit grey or BGR
 * matrices as LZW-compressed TIFF files. DecodeTiffPage opens the bytes through libtiff's client
 * callbacks over a MemoryFile cursor, with per-open handlers that swallow messages, and selects a
 * page. Decode then reads the tags and picks one of two paths. 16-bit grey or RGB(A), stored
 * interleaved in strips, is copied sample for sample when the caller wants the image unchanged.
 * Everything else goes through libtiff's 8-bit RGBA reader and becomes grey, BGR or BGRA.
 * DecodeTiffPage and DecodeTiffDirectory turn exceptions into kFailed and release the output
 * whenever decoding does not succeed.
 */
#include "output/tiff_codec.h"

#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>
#include <opencv2/imgproc.hpp>

#include "base/tiff_handle.h"

namespace velmora {

namespace {

// libtiff's messages stay out of the program's output; a failing call
// reports the failure through its return value.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The handlers are attached to each open through these options, so libtiff's process-wide handlers
// stay untouched. A null result, from a failed allocation, makes every caller fail.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> QuietOptions() {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentHandler, nullptr);
    }
    return options;
}

// A read-only view of the encoded bytes for TIFFClientOpen.
struct MemoryFile {
    // The caller's bytes, never copied; they must outlive the TIFF handle.
    const std::uint8_t* data;
    toff_t size;
    // Read cursor, kept within 0..size by SeekProc.
    toff_t position;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t length) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A read at or past the end, or of no bytes, returns 0, which libtiff takes as end of data.
    if (length <= 0 || file->position >= file->size) return 0;
    const toff_t available = file->size - file->position;
    const toff_t count =
        static_cast<toff_t>(length) < available ? static_cast<toff_t>(length) : available;
    std::memcpy(buffer, file->data + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

// The handle is opened "r" only, so any write reports zero bytes written.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->size;
    }
    // Offsets arrive as unsigned; a negative relative seek wraps around.
    const toff_t target = base + offset;
    // A seek to exactly size is allowed. With position 100 and offset -20, the unsigned sum gives
    // 80; a seek before the start wraps to a huge value and is refused with -1.
    if (target > file->size) return static_cast<toff_t>(-1);
    file->position = target;
    return target;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

// Lets libtiff read strips straight from the buffer instead of through ReadProc copies; returning
// 1 reports the mapping as available.
int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<std::uint8_t*>(file->data);
    *size = file->size;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

bool IsGreyPhotometric(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// Grey as OpenCV's TIFF reader computes it: 0.299 R + 0.587 G + 0.114 B in
// 14-bit fixed point, rounded. cv::cvtColor rounds some pixels the other way,
// and a page must read the same grey whichever reader opened it.
void RgbaToGrey(const cv::Mat& rgba, cv::Mat& grey) {
    // Weights in 14-bit fixed point: red 4899, green 9617, and blue takes the rest, 1868. They sum
    // to 16384, so white (255,255,255) gives (255*16384 + 8192) >> 14 = 255 and never exceeds a
    // byte.
    constexpr int kShift = 14;
    constexpr int kRed = static_cast<int>(0.299 * (1 << kShift) + 0.5);
    constexpr int kGreen = static_cast<int>(0.587 * (1 << kShift) + 0.5);
    constexpr int kBlue = (1 << kShift) - kRed - kGreen;
    grey.create(rgba.size(), CV_8UC1);
    for (int y = 0; y < rgba.rows; ++y) {
        const uchar* in = rgba.ptr(y);
        uchar* out = grey.ptr(y);
        for (int x = 0; x < rgba.cols; ++x, in += 4) {
            // Adding half of 1 << 14 before the shift rounds to nearest instead of truncating.
            out[x] = static_cast<uchar>(
                (in[0] * kRed + in[1] * kGreen + in[2] * kBlue + (1 << (kShift - 1))) >> kShift);
        }
    }
}

// Through libtiff's RGBA interface: 8-bit RGBA rows, top row first, turned
// into the channels `mode` asks for.
DecodeStatus ReadThroughRgba(TIFF* tif, uint32_t width, uint32_t height, int storedChannels,
                             ImageReadMode mode, cv::Mat& out) {
    char message[1024];
    // libtiff writes its reason into a buffer it needs to be 1024 bytes. A layout the RGBA
    // interface cannot read is reported as kNotHandled, not as a broken file.
    if (!TIFFRGBAImageOK(tif, message)) return DecodeStatus::kNotHandled;
    // One 32-bit word per pixel, matching the uint32 raster TIFFReadRGBAImageOriented fills.
    cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
    // ORIENTATION_TOPLEFT puts the first image row at row 0. The final 1 stops at the first read
    // error, which is reported as kFailed.
    if (!TIFFReadRGBAImageOriented(tif, width, height, rgba.ptr<uint32_t>(), ORIENTATION_TOPLEFT,
                                   1)) {
        return DecodeStatus::kFailed;
    }
    // libtiff packs each pixel as ABGR in a 32-bit word: R, G, B, A in memory
    // on this (little-endian) platform.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA byte order");
    // kUnchanged keeps the stored count (1, 3 or 4). kAnyColor keeps grey as grey but drops alpha:
    // four stored channels give BGR.
    int channels = storedChannels;
    if (mode == ImageReadMode::kColor) channels = 3;
    if (mode == ImageReadMode::kGrey) channels = 1;
    if (mode == ImageReadMode::kAnyColor) channels = storedChannels > 1 ? 3 : 1;
    switch (channels) {
        case 1:
            RgbaToGrey(rgba, out);
            break;
        case 3:
            cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGR);
            break;
        default:
            cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGRA);
            break;
    }
    return DecodeStatus::kDecoded;
}

// 16-bit grey or RGB(A) samples as stored, strip by strip, RGB turned BGR.
DecodeStatus ReadSixteenBit(TIFF* tif, uint32_t width, uint32_t height, uint16_t samples,
                            cv::Mat& out) {
    // Rows are read with TIFFReadScanline, which cannot serve tiled images.
    if (TIFFIsTiled(tif)) return DecodeStatus::kNotHandled;
    const int channels = samples;
    cv::Mat stored(static_cast<int>(height), static_cast<int>(width),
                   CV_MAKETYPE(CV_16U, channels));
    // The stored row must match the matrix row exactly. For example, width 1000 with three 16-bit
    // samples is 6000 bytes; any other size would overrun or leave gaps.
    if (TIFFScanlineSize(tif) != static_cast<tmsize_t>(stored.cols * stored.elemSize())) {
        return DecodeStatus::kFailed;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are read in order from 0, with sample plane 0 because the layout is interleaved.
        if (TIFFReadScanline(tif, stored.ptr(static_cast<int>(y)), y, 0) < 0)
            return DecodeStatus::kFailed;
    }
    if (channels == 3) {
        cv::cvtColor(stored, out, cv::COLOR_RGB2BGR);
    } else if (channels == 4) {
        cv::cvtColor(stored, out, cv::COLOR_RGBA2BGRA);
    } else {
        // A single grey channel needs no reordering.
        out = stored;
    }
    return DecodeStatus::kDecoded;
}

DecodeStatus Decode(TIFF* tif, ImageReadMode mode, cv::Mat& out) {
    uint32_t width = 0;
    uint32_t height = 0;
    // Defaults for tags the file may omit; width and height alone are required.
    uint16_t bitsPerSample = 1;
    uint16_t samples = 1;
    // Photometric is read without libtiff's defaulting, so a file lacking the tag counts as grey
    // when it has one sample.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
        return DecodeStatus::kFailed;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The size is checked before any pixel buffer is allocated.
    if (!AcceptableImageSize(width, height)) return DecodeStatus::kFailed;
    // Float or signed samples, more than four samples, and depths such as 12 or 32 bits are
    // reported as kNotHandled.
    if (sampleFormat != SAMPLEFORMAT_UINT || samples < 1 || samples > 4 ||
        (bitsPerSample > 8 && bitsPerSample != 16)) {
        return DecodeStatus::kNotHandled;
    }
    // What imread gives in kUnchanged: grey stays one channel, three samples
    // (or a palette, YCbCr, CMYK ...) become BGR, four become BGRA.
    const bool grey = IsGreyPhotometric(photometric) && samples == 1;
    // Only one sample with a grey photometric stays one channel. Two samples (grey plus alpha) or
    // four give 4; any other count, such as a one-sample palette, gives 3.
    const int storedChannels = grey ? 1 : samples == 4 || samples == 2 ? 4 : 3;
    // Only kUnchanged keeps 16 bits; every other mode reads through RGBA and gets 8-bit samples.
    if (bitsPerSample == 16 && mode == ImageReadMode::kUnchanged) {
        const bool plainLayout =
            planar == PLANARCONFIG_CONTIG &&
            ((photometric == PHOTOMETRIC_MINISBLACK && samples == 1) ||
             (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)));
        // 16-bit planar data, MINISWHITE, palette or other photometric layouts are not copied
        // sample for sample.
        if (!plainLayout) return DecodeStatus::kNotHandled;
        return ReadSixteenBit(tif, width, height, samples, out);
    }
    return ReadThroughRgba(tif, width, height, storedChannels, mode, out);
}

}  // namespace

// "II" marks little-endian and "MM" big-endian byte order; 42 is classic TIFF and 43 BigTIFF. The
// bytes 'I','I',42,0 pass.
bool LooksLikeTiff(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return false;
    const bool little =
        data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big =
        data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

DecodeStatus DecodeTiff(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                        cv::Mat& out) {
    // Page 0 is the first directory, which the open already reads.
    return DecodeTiffPage(data, size, 0, mode, out);
}

// Decodes whatever directory the handle is currently on; the handle is neither moved nor closed
// here.
DecodeStatus DecodeTiffDirectory(TIFF* tif, ImageReadMode mode, cv::Mat& out) {
    if (tif == nullptr) return DecodeStatus::kFailed;
    try {
        const DecodeStatus status = Decode(tif, mode, out);
        // A failed or unhandled decode never leaves a partly filled image in `out`.
        if (status != DecodeStatus::kDecoded) out.release();
        return status;
    } catch (const std::exception&) {
        out.release();
        return DecodeStatus::kFailed;
    }
}

DecodeStatus DecodeTiffPage(const std::uint8_t* data, std::size_t size, int page,
                            ImageReadMode mode, cv::Mat& out) {
    // The signature and page range are checked before libtiff sees the bytes.
    if (!LooksLikeTiff(data, size) || page < 0 || page > 65535) return DecodeStatus::kFailed;
    try {
        // `file` and `options` are declared before `tif`, so the handle is destroyed first, while
        // the bytes it reads from still exist.
        MemoryFile file{data, static_cast<toff_t>(size), 0};
        auto options = QuietOptions();
        if (!options) return DecodeStatus::kFailed;
        TiffHandle tif(TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc,
                                         CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
        if (!tif) return DecodeStatus::kFailed;
        // Directory 0 is already current after the open, so only later pages need
        // TIFFSetDirectory; a page past the last one fails.
        if (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))) {
            return DecodeStatus::kFailed;
        }
        const DecodeStatus status = Decode(tif.get(), mode, out);
        if (status != DecodeStatus::kDecoded) out.release();
        return status;
    } catch (const std::exception&) {
        out.release();
        return DecodeStatus::kFailed;
    }
}

bool EncodeTiffFile(const std::string& path, const cv::Mat& image) {
    // Only 8- or 16-bit images with one or three channels are written; four-channel images are
    // refused.
    if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U) ||
        (image.channels() != 1 && image.channels() != 3)) {
        return false;
    }
    try {
        auto options = QuietOptions();
        if (!options) return false;
        // Mode "w" creates the file or replaces what is at `path`.
        TiffHandle tif(TIFFOpenExt(path.c_str(), "w", options.get()));
        if (!tif) return false;
        const int channels = image.channels();
        cv::Mat stored;
        // PHOTOMETRIC_RGB stores red first, while OpenCV's three-channel order is BGR.
        if (channels == 3) {
            cv::cvtColor(image, stored, cv::COLOR_BGR2RGB);
        } else {
            stored = image;
        }
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.cols));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.rows));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE,
                     static_cast<uint16_t>(image.depth() == CV_16U ? 16 : 8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(channels));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // Passing 0 lets libtiff choose the number of rows per strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // The horizontal predictor differences the row in the buffer it is
        // given, so each row goes through a scratch copy, never the caller's
        // pixels.
        const std::size_t rowBytes = static_cast<std::size_t>(stored.cols) * stored.elemSize();
        std::vector<uchar> row(rowBytes);
        for (int y = 0; y < stored.rows; ++y) {
            std::memcpy(row.data(), stored.ptr(y), rowBytes);
            // Rows must go in increasing order; the first failed row ends the write with false.
            if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
        }
        // Writes the page's directory, without which the data cannot be located in the file.
        if (!TIFFWriteDirectory(t)) return false;
        // TIFFClose flushes and reports nothing; the directory write above
        // already wrote the data.
        tif.reset();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace velmora
