/*
 * CDPrgb24 keeps one frame as a flat vector of unpadded 3-byte pixels plus its width and height.
 * Picture row y lives at stored row height-1-y. SetFrame, SetFrameRotated and SetFromImage fill
 * the frame. Crop and GetImage read regions back as top-down matrices, and the two SaveBitmap
 * overloads write BMP files. A single static Rotate serves both storing turned frames and copying
 * them out.
 */
#include "camera/dprgb24.h"

#include <cstring>
#include <fstream>

#include "camera/camera_log.h"

namespace velmora {

namespace {

// The value is written little-endian, lowest byte first, using only its low `bytes` bytes: 54 with
// 4 bytes gives 36 00 00 00 in hex.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 14-byte file header and a 40-byte info header make 54, which is both the pixel data offset and
// the base of the file size. A whole 2x1 frame has imageBytes 6 and a file size of 60. The
// positive height marks the rows as bottom-up, matching the storage.
std::string BitmapHeaders(int width, int height, size_t imageBytes, uint32_t pixelsPerMetre) {
    std::string header;
    header += "BM";
    PutLe(header, static_cast<uint32_t>(54 + imageBytes), 4);
    PutLe(header, 0, 4);
    PutLe(header, 54, 4);
    PutLe(header, 40, 4);
    PutLe(header, static_cast<uint32_t>(width), 4);
    PutLe(header, static_cast<uint32_t>(height), 4);
    PutLe(header, 1, 2);
    PutLe(header, 24, 2);
    PutLe(header, 0, 4);
    PutLe(header, static_cast<uint32_t>(imageBytes), 4);
    PutLe(header, pixelsPerMetre, 4);
    PutLe(header, pixelsPerMetre, 4);
    PutLe(header, 0, 4);
    PutLe(header, 0, 4);
    return header;
}

}  // namespace

// The caller must supply width*height*3 bytes with no row padding; 640x480 copies 921600 bytes.
bool CDPrgb24::SetFrame(const uint8_t* buffer, int width, int height) {
    if (!buffer || width <= 0 || height <= 0) return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    m_buffer.resize(bytes);  // keeps its storage when only the size swapped
    std::memcpy(m_buffer.data(), buffer, bytes);
    m_width = width;
    m_height = height;
    return true;
}

// The target must hold width*height*3 bytes and not overlap the source. Any other angle returns
// false without writing. A 180-degree turn reverses the pixel order, which flips both rows and
// columns whatever the row order is.
bool CDPrgb24::Rotate(const uint8_t* source, int width, int height, int angle, uint8_t* target) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (angle) {
    case 0: std::memcpy(target, source, pixels * 3); return true;
    case 180:
        for (size_t i = 0; i < pixels; ++i) std::memcpy(target + (pixels - 1 - i) * 3, source + i * 3, 3);
        return true;
    case 90:
    case 270:
        // Stored bottom-up: a clockwise turn of the picture maps stored row y
        // (picture row height-1-y) to a column of the turned picture.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Turned picture is height wide, width high; (tx, ty) top-down.
                const int pictureY = height - 1 - y;
                int tx;
                int ty;
                if (angle == 90) {
                    // Trace a 3-wide, 2-high picture: its top-left pixel (x 0, pictureY 0) gets tx
                    // 1, ty 0, the top-right of the 2-wide result, as a clockwise turn needs. With
                    // 270 the same pixel goes to tx 0, ty 2, the bottom-left.
                    tx = height - 1 - pictureY;
                    ty = x;
                } else {
                    tx = pictureY;
                    ty = width - 1 - x;
                }
                // The turned picture is width high, so top-down ty is stored as row width-1-ty,
                // and each stored row holds height pixels.
                const int storedRow = width - 1 - ty;
                std::memcpy(target + (static_cast<size_t>(storedRow) * height + tx) * 3,
                            source + (static_cast<size_t>(y) * width + x) * 3, 3);
            }
        }
        return true;
    default: return false;
    }
}

// Turning into a separate vector before the swap lets the source be this object's own Buffer().
// The earlier angle check means Rotate cannot fail here.
bool CDPrgb24::SetFrameRotated(const uint8_t* buffer, int width, int height, int angle) {
    if (!buffer || width <= 0 || height <= 0) return false;
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return false;
    std::vector<uint8_t> turned(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    Rotate(buffer, width, height, angle, turned.data());
    m_buffer.swap(turned);
    const bool swap = angle == 90 || angle == 270;
    m_width = swap ? height : width;
    m_height = swap ? width : height;
    return true;
}

// The target's dimensions are swapped for 90 and 270, which the caller must take into account. An
// unknown angle is refused by Rotate.
bool CDPrgb24::RotateCopy(uint8_t* target, size_t targetSize, int angle) const {
    if (!target || m_buffer.empty() || targetSize < m_buffer.size()) return false;
    return Rotate(m_buffer.data(), m_width, m_height, angle, target);
}

// The stored dimensions are always written out, 0 by 0 when there is no frame, which is also when
// this returns false.
bool CDPrgb24::GetSize(int& width, int& height) const {
    width = m_width;
    height = m_height;
    return !m_buffer.empty();
}

// right may equal m_width and bottom may equal m_height. For a 4x3 frame, Crop(1, 0, 3, 1) reads
// stored row 2 from pixel 1 onward, 6 bytes in all.
cv::Mat CDPrgb24::Crop(int left, int top, int right, int bottom) const {
    if (m_buffer.empty() || left < 0 || top < 0 || right > m_width || bottom > m_height || left >= right ||
        top >= bottom) {
        return cv::Mat();
    }
    cv::Mat region(bottom - top, right - left, CV_8UC3);
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = m_buffer.data() + (static_cast<size_t>(m_height - 1 - y) * m_width + left) * 3;
        std::memcpy(region.ptr(y - top), row, static_cast<size_t>(right - left) * 3);
    }
    return region;
}

bool CDPrgb24::SaveBitmap(const std::string& path) const {
    if (m_buffer.empty()) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        LogCamera("CDPrgb24::SaveBitmap() - hf = INVALID_HANDLE_VALUE!");
        return false;
    }
    const std::string header = BitmapHeaders(m_width, m_height, m_buffer.size(), 0);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(m_buffer.data()), static_cast<std::streamsize>(m_buffer.size()));
    return static_cast<bool>(file);
}

bool CDPrgb24::SaveBitmap(const std::string& path, int left, int top, int right, int bottom) const {
    cv::Mat region = Crop(left, top, right, bottom);
    if (region.empty()) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        LogCamera("CDPrgb24::SaveBitmap() - hf = INVALID_HANDLE_VALUE!");
        return false;
    }
    // Each BMP row is padded to a multiple of 4 bytes: 5 columns need 15 bytes, which rounds up to
    // (15+3)/4*4 = 16.
    const size_t rowBytes = (static_cast<size_t>(region.cols) * 3 + 3) / 4 * 4;
    // 96 pixels per metre, as the original writer stored it.
    const std::string header = BitmapHeaders(region.cols, region.rows, rowBytes * region.rows, 96);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    // The row buffer starts zeroed, so the padding bytes written after each row are zero. Writing
    // region rows last to first gives the bottom-up order the header declares.
    std::string row(rowBytes, '\0');
    for (int y = region.rows - 1; y >= 0; --y) {
        std::memcpy(row.data(), region.ptr(y), static_cast<size_t>(region.cols) * 3);
        file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(file);
}

// Each row is copied through ptr(y), so a matrix that is not continuous, such as a region of a
// larger image, is handled correctly.
bool CDPrgb24::SetFromImage(const cv::Mat& image) {
    if (image.empty() || image.type() != CV_8UC3) return false;
    m_width = image.cols;
    m_height = image.rows;
    m_buffer.resize(static_cast<size_t>(m_width) * m_height * 3);
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(m_buffer.data() + static_cast<size_t>(m_height - 1 - y) * m_width * 3, image.ptr(y),
                    static_cast<size_t>(m_width) * 3);
    }
    return true;
}

}  // namespace velmora
