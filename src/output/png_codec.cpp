/*
 * Decodes PNG bytes held in memory into a cv::Mat and writes a cv::Mat to a PNG file, both through
 * libpng. DecodePng checks the signature, then ReadPng sets a return point, pulls bytes from a
 * MemoryReader via ReadFromMemory, chooses the output type with OutputType and sets libpng
 * transforms to match it, and then reads the rows straight into the matrix. EncodePngFile checks
 * the image, opens the file, builds the row pointers and hands them to WritePng. Any libpng error
 * goes through OnPngError, which long-jumps back to the setjmp in ReadPng or WritePng. For that
 * reason those two functions own nothing with a destructor: the handles, rows and matrix all
 * belong to their callers.
 */
#include "output/png_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace velmora {

namespace {

// libpng's error handler must not return; the long jump back to the
// setjmp of the calling function is its documented way out. Warnings are
// dropped: libpng only warns about what it can read anyway.
[[noreturn]] void OnPngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// A read cursor over the caller's buffer; ReadFromMemory keeps position at or below size.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// The remaining count is compared as size - position, so the test cannot overflow. For example,
// with size 100, position 96 and a request of 8, 8 > 4 fails, and png_error long-jumps out rather
// than returning.
void ReadFromMemory(png_structp png, png_bytep destination, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position) png_error(png, "PNG data ends early");
    std::memcpy(destination, reader->data + reader->position, length);
    reader->position += length;
}

// Owns the read structures from creation to the end of the decode.
class PngReadHandle {
public:
    // A failed creation leaves the later pointers null, and IsValid reports it. m_end receives the
    // chunks that png_read_end reads after the image data.
    PngReadHandle() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
        if (m_png) m_end = png_create_info_struct(m_png);
    }
    // Info structs that were never created are passed as null, so only what exists is destroyed.
    ~PngReadHandle() {
        if (m_png)
            png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, m_end ? &m_end : nullptr);
    }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;

    bool IsValid() const { return m_png && m_info && m_end; }
    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }
    png_infop End() const { return m_end; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_infop m_end = nullptr;
};

class PngWriteHandle {
public:
    PngWriteHandle() {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~PngWriteHandle() {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;

    bool IsValid() const { return m_png && m_info; }
    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// Deleter for unique_ptr. On success EncodePngFile releases the file and closes it itself, so that
// it can check the result of fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The channel count and depth imread would hand back for this header.
int OutputType(int colorType, int bitDepth, bool hasTransparency, ImageReadMode mode) {
    int channels = 1;
    if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE) {
        channels = hasTransparency ? 4 : 3;
    } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        channels = 4;
    }
    int depth = bitDepth == 16 ? CV_16U : CV_8U;
    // Worked example: a palette image with tRNS in kUnchanged gives CV_8UC4, and a 16-bit grey
    // image in kAnyColor gives CV_8UC1.
    switch (mode) {
        case ImageReadMode::kUnchanged:
            break;
        case ImageReadMode::kColor:
            channels = 3;
            depth = CV_8U;
            break;
        case ImageReadMode::kGrey:
            channels = 1;
            depth = CV_8U;
            break;
        case ImageReadMode::kAnyColor:
            channels = channels > 1 ? 3 : 1;
            depth = CV_8U;
            break;
    }
    return CV_MAKETYPE(depth, channels);
}

// The rows vector and the output matrix belong to the caller, so a long jump
// out of libpng skips no destructor of this frame.
bool ReadPng(const PngReadHandle& handle, MemoryReader& reader, ImageReadMode mode, cv::Mat& out,
             std::vector<png_bytep>& rows) {
    png_structp png = handle.Png();
    png_infop info = handle.Info();
    // This must run before any libpng call that can fail. After a long jump it returns non-zero,
    // and the function returns false.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // The size is checked here, before out.create allocates anything.
    if (!AcceptableImageSize(width, height)) return false;
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int type = OutputType(colorType, bitDepth, hasTransparency, mode);
    const int channels = CV_MAT_CN(type);

    if (CV_MAT_DEPTH(type) == CV_8U && bitDepth == 16) {
        png_set_strip_16(png);
    } else if (bitDepth == 16) {
        png_set_swap(png);  // PNG stores big-endian samples
    }
    // With 4 output channels, a tRNS chunk becomes a full alpha channel, which gives palette and
    // RGB files the 4 channels that OutputType counted. With fewer channels, any alpha is dropped.
    if (channels < 4) {
        png_set_strip_alpha(png);
    } else {
        png_set_tRNS_to_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Colour sources are reordered to BGR for OpenCV, and grey sources are replicated into three
    // or four channels. A single-channel output uses libpng's weights: 0.299 red, 0.587 green and
    // the remainder for blue, with error action 1 so the conversion is silent.
    if ((colorType & PNG_COLOR_MASK_COLOR) != 0 && channels > 1) {
        png_set_bgr(png);
    } else if (channels > 1) {
        png_set_gray_to_rgb(png);
    } else {
        png_set_rgb_to_gray(png, 1, 0.299, 0.587);
    }
    // This makes png_read_image deliver complete, deinterlaced rows for Adam7 files.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Throws only before libpng is called again; the caller catches it.
    out.create(static_cast<int>(height), static_cast<int>(width), type);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.ptr(static_cast<int>(y));
    // The decode is refused unless libpng's row size equals the matrix row. For example, width 10
    // as CV_8UC3 needs 30 bytes; a mismatch would let libpng write past the end of a row.
    if (png_get_rowbytes(png, info) != out.cols * out.elemSize()) return false;
    png_read_image(png, rows.data());
    // Reads the chunks that follow the image data up to the end; if the data ends early,
    // ReadFromMemory raises an error.
    png_read_end(png, handle.End());
    return true;
}

bool WritePng(const PngWriteHandle& handle, std::FILE* file, const cv::Mat& image,
              std::vector<png_bytep>& rows) {
    png_structp png = handle.Png();
    png_infop info = handle.Info();
    // This is the return point for errors raised while writing.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    // imwrite's defaults: speed first (level 1, run-length strategy).
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    const int channels = image.channels();
    const int colorType = channels == 1   ? PNG_COLOR_TYPE_GRAY
                          : channels == 3 ? PNG_COLOR_TYPE_RGB
                                          : PNG_COLOR_TYPE_RGB_ALPHA;
    const int bitDepth = image.depth() == CV_16U ? 16 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.cols),
                 static_cast<png_uint_32>(image.rows), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // These transforms are set after png_write_info and apply to the rows as they are written: BGR
    // becomes RGB, and 16-bit samples become big-endian.
    if (channels > 1) png_set_bgr(png);
    if (bitDepth == 16) png_set_swap(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

}  // namespace

// The eight-byte PNG signature.
bool LooksLikePng(const std::uint8_t* data, std::size_t size) {
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

DecodeStatus DecodePng(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                       cv::Mat& out) {
    // Non-PNG input is rejected before any libpng structure is created.
    if (!LooksLikePng(data, size)) return DecodeStatus::kFailed;
    try {
        PngReadHandle handle;
        if (!handle.IsValid()) return DecodeStatus::kFailed;
        MemoryReader reader{data, size, 0};
        std::vector<png_bytep> rows;
        if (ReadPng(handle, reader, mode, out, rows)) return DecodeStatus::kDecoded;
    } catch (const std::exception&) {
    }
    // This is reached on a libpng failure or on an exception from allocation. Releasing out means
    // the caller never sees a partly decoded image.
    out.release();
    return DecodeStatus::kFailed;
}

bool EncodePngFile(const std::string& path, const cv::Mat& image) {
    if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U) ||
        (image.channels() != 1 && image.channels() != 3 && image.channels() != 4)) {
        return false;
    }
    try {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
        if (!file) return false;
        PngWriteHandle handle;
        if (!handle.IsValid()) return false;
        // The row pointers are built here, outside WritePng, so a long jump skips no destructor in
        // that frame.
        std::vector<png_bytep> rows(static_cast<std::size_t>(image.rows));
        // libpng takes non-const rows but only reads them while writing.
        for (int y = 0; y < image.rows; ++y)
            rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.ptr(y));
        if (!WritePng(handle, file.get(), image, rows)) return false;
        // The file is released before closing, so the unique_ptr does not close it a second time,
        // and an error from flushing the buffer still makes the call fail.
        return std::fclose(file.release()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace velmora
