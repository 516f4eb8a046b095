#include "output/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "output/jpeg_error_manager.h"

namespace velmora {

namespace {

// libjpeg only warns about a cut-off or damaged stream and would hand back
// the image with the rest padded grey or smeared: a half page (a torn camera
// frame, a file cut short by a full disk, a header claiming more than the
// data holds) must never pass for a page. These warnings are failures, with
// libjpeg's own words kept as the reason; the rest (an unknown JFIF version,
// stray bytes between markers, an odd ICC profile) leave the pixels whole.
void OnStrictJpegEmit(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            JumpOnJpegError(info);
            break;
        default:
            break;
    }
}

unsigned ReadExifValue(const JOCTET* p, bool bigEndian, int bytes) {
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i) {
        const unsigned byte = p[bigEndian ? i : bytes - 1 - i];
        value = (value << 8) | byte;
    }
    return value;
}

// The Orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment; 1 when
// absent or unreadable. Every offset is checked against the segment.
int OrientationFromExif(const JOCTET* data, unsigned length) {
    static const char kHeader[] = "Exif\0";
    if (length < 14 || std::memcmp(data, kHeader, 6) != 0) return 1;
    const JOCTET* tiff = data + 6;
    const unsigned tiffLength = length - 6;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        bigEndian = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        bigEndian = true;
    } else {
        return 1;
    }
    if (ReadExifValue(tiff + 2, bigEndian, 2) != 42) return 1;
    const unsigned ifd = ReadExifValue(tiff + 4, bigEndian, 4);
    if (ifd > tiffLength || tiffLength - ifd < 2) return 1;
    const unsigned entries = ReadExifValue(tiff + ifd, bigEndian, 2);
    for (unsigned i = 0; i < entries; ++i) {
        const unsigned entry = ifd + 2 + i * 12;
        if (entry > tiffLength || tiffLength - entry < 12) return 1;
        const unsigned tag = ReadExifValue(tiff + entry, bigEndian, 2);
        const unsigned type = ReadExifValue(tiff + entry + 2, bigEndian, 2);
        if (tag != 0x0112) continue;
        if (type != 3) return 1;  // SHORT
        const unsigned value = ReadExifValue(tiff + entry + 8, bigEndian, 2);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

int OrientationFromMarkers(jpeg_saved_marker_ptr marker) {
    for (; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            const int orientation = OrientationFromExif(marker->data, marker->data_length);
            if (orientation != 1) return orientation;
        }
    }
    return 1;
}

}  // namespace

bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsSoundJpeg(const std::uint8_t* data, std::size_t size, std::string* why) {
    if (!LooksLikeJpeg(data, size)) {
        if (why != nullptr) *why = "not a JPEG stream";
        return false;
    }
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = InitJpegErrors(errors);
    errors.base.emit_message = OnStrictJpegEmit;
    if (setjmp(errors.jump) != 0) {
        if (why != nullptr) *why = JpegMessage(reinterpret_cast<j_common_ptr>(&info));
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!AcceptableImageSize(info.image_width, info.image_height)) {
        if (why != nullptr) *why = "the image is too large";
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // The row lives in the library's own pool, freed with the struct, so the
    // long jump leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    // Reads on to the end of the stream, so that a file cut after its last
    // scan started still fails.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

namespace {

// How a stream is decoded: DecodeJpeg's defaults, or reduced and fast.
struct DecodeOptions {
    int scaleDenom = 1;
    bool fast = false;
    bool readOrientation = true;
};

// Between setjmp and the last library call the only locals are plain C
// structs, so the long jump skips no destructor; `out` lives in the caller.
DecodeStatus DecodeJpegWith(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                            const DecodeOptions& options, cv::Mat& out, int& orientation,
                            std::string* why) {
    orientation = 1;
    if (!LooksLikeJpeg(data, size)) {
        if (why != nullptr) *why = "not a JPEG stream";
        return DecodeStatus::kFailed;
    }
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = InitJpegErrors(errors);
    errors.base.emit_message = OnStrictJpegEmit;
    if (setjmp(errors.jump) != 0) {
        if (why != nullptr) *why = JpegMessage(reinterpret_cast<j_common_ptr>(&info));
        jpeg_destroy_decompress(&info);
        out.release();
        return DecodeStatus::kFailed;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (options.readOrientation) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (info.num_components == 4) {
        // CMYK or YCCK (print-shop files): OpenCV's own conversion applies.
        jpeg_destroy_decompress(&info);
        return DecodeStatus::kNotHandled;
    }
    if (!AcceptableImageSize(info.image_width, info.image_height)) {
        if (why != nullptr) *why = "the image is too large";
        jpeg_destroy_decompress(&info);
        return DecodeStatus::kFailed;
    }
    orientation = OrientationFromMarkers(info.marker_list);
    const bool colour =
        mode == ImageReadMode::kColor || (mode != ImageReadMode::kGrey && info.num_components > 1);
    info.out_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(options.scaleDenom);
    if (options.fast) {
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&info);
    bool allocated = true;
    try {
        out.create(static_cast<int>(info.output_height), static_cast<int>(info.output_width),
                   colour ? CV_8UC3 : CV_8UC1);
    } catch (const std::exception&) {
        allocated = false;
    }
    if (!allocated) {
        if (why != nullptr) *why = "no memory for the image";
        jpeg_destroy_decompress(&info);
        return DecodeStatus::kFailed;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.ptr<JSAMPLE>(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return DecodeStatus::kDecoded;
}

}  // namespace

DecodeStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                        cv::Mat& out, int& orientation, std::string* why) {
    return DecodeJpegWith(data, size, mode, DecodeOptions{}, out, orientation, why);
}

DecodeStatus DecodeJpegReduced(const std::uint8_t* data, std::size_t size, int scaleDenom,
                               bool fast, cv::Mat& out, std::string* why) {
    if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8) {
        if (why != nullptr) *why = "unsupported scale";
        return DecodeStatus::kFailed;
    }
    int orientation = 1;
    return DecodeJpegWith(data, size, ImageReadMode::kColor, DecodeOptions{scaleDenom, fast, false},
                          out, orientation, why);
}

}  // namespace velmora
