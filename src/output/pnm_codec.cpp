#include "output/pnm_codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The header is read a byte at a time from a small buffer; the pixels that
// follow it in that buffer are handed out first, the rest goes straight from
// the source into the caller's memory.
class CPnmInput {
public:
    explicit CPnmInput(const ByteReader& read) : m_read(read) {}

    // The next byte, or -1 at the end of the input.
    int Get() {
        if (m_position == m_end && !Refill()) return -1;
        return m_buffer[m_position++];
    }

    bool ReadExactly(std::uint8_t* data, std::size_t size) {
        const std::size_t buffered = std::min(size, m_end - m_position);
        std::memcpy(data, m_buffer.data() + m_position, buffered);
        m_position += buffered;
        data += buffered;
        size -= buffered;
        while (size > 0) {
            const std::size_t got = m_read(data, size);
            if (got == 0) return false;
            data += got;
            size -= got;
        }
        return true;
    }

private:
    bool Refill() {
        m_position = 0;
        m_end = m_read(m_buffer.data(), m_buffer.size());
        return m_end > 0;
    }

    const ByteReader& m_read;
    std::array<std::uint8_t, 4096> m_buffer{};
    std::size_t m_position = 0;
    std::size_t m_end = 0;
};

// A header number as OpenCV's reader takes it: whitespace and '#' comments
// before it, digits, and the one byte after them consumed. -1 when anything
// else comes first, the input ends or the number exceeds INT_MAX.
long long ReadNumber(CPnmInput& in) {
    int c = in.Get();
    while (!IsDigit(c)) {
        if (c == '#') {
            do {
                c = in.Get();
            } while (c >= 0 && c != '\n' && c != '\r');
            if (c < 0) return -1;
            c = in.Get();
        } else if (IsSpace(c)) {
            while (IsSpace(c)) c = in.Get();
        } else {
            return -1;
        }
    }
    long long value = 0;
    do {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return -1;
        c = in.Get();
    } while (IsDigit(c));
    return value;
}

// imread's grey from an RGB file: 14-bit fixed-point weights 0.299, 0.587
// and the rest for blue, rounded. cv::cvtColor rounds differently.
void RgbRowToGrey(const std::uint8_t* rgb, std::uint8_t* grey, int width) {
    constexpr int kShift = 14;
    constexpr int kR = static_cast<int>(0.299 * (1 << kShift) + 0.5);
    constexpr int kG = static_cast<int>(0.587 * (1 << kShift) + 0.5);
    constexpr int kB = (1 << kShift) - kR - kG;
    for (int x = 0; x < width; ++x, rgb += 3) {
        grey[x] = static_cast<std::uint8_t>(
            (rgb[0] * kR + rgb[1] * kG + rgb[2] * kB + (1 << (kShift - 1))) >> kShift);
    }
}

// Reads the samples into `out` (already of the output size and type).
// Grey into grey needs no conversion and is read in one piece; the other
// combinations go through a band of rows small enough to stay in cache.
bool ReadPixels(CPnmInput& in, bool colourFile, cv::Mat& out) {
    const int width = out.cols;
    const std::size_t fileRowBytes = static_cast<std::size_t>(width) * (colourFile ? 3 : 1);
    if (!colourFile && out.channels() == 1) {
        return in.ReadExactly(out.data, fileRowBytes * static_cast<std::size_t>(out.rows));
    }
    constexpr std::size_t kBandBytes = 256 * 1024;
    const int bandRows = static_cast<int>(std::max<std::size_t>(1, kBandBytes / fileRowBytes));
    std::vector<std::uint8_t> band(fileRowBytes * static_cast<std::size_t>(bandRows));
    for (int y = 0; y < out.rows; y += bandRows) {
        const int rows = std::min(bandRows, out.rows - y);
        if (!in.ReadExactly(band.data(), fileRowBytes * static_cast<std::size_t>(rows))) {
            return false;
        }
        cv::Mat target = out.rowRange(y, y + rows);
        if (colourFile && out.channels() == 1) {
            for (int r = 0; r < rows; ++r) {
                RgbRowToGrey(band.data() + fileRowBytes * static_cast<std::size_t>(r),
                             target.ptr(r), width);
            }
        } else {
            const cv::Mat source(rows, width, colourFile ? CV_8UC3 : CV_8UC1, band.data());
            cv::cvtColor(source, target, colourFile ? cv::COLOR_RGB2BGR : cv::COLOR_GRAY2BGR);
        }
    }
    return true;
}

}  // namespace

bool LooksLikePnm(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 'P' && (data[1] == '5' || data[1] == '6') && IsSpace(data[2]);
}

DecodeStatus DecodePnm(const ByteReader& read, ImageReadMode mode, cv::Mat& out) {
    try {
        CPnmInput in(read);
        if (in.Get() != 'P') return DecodeStatus::kFailed;
        const int kind = in.Get();
        if (kind != '5' && kind != '6') return DecodeStatus::kNotHandled;
        const long long width = ReadNumber(in);
        const long long height = ReadNumber(in);
        const long long maxval = ReadNumber(in);
        if (width <= 0 || height <= 0 || maxval <= 0 || maxval > 65535) {
            return DecodeStatus::kFailed;
        }
        // Deeper samples and other scales keep the codec module's handling.
        if (maxval != 255) return DecodeStatus::kNotHandled;
        if (!AcceptableImageSize(width, height)) return DecodeStatus::kFailed;

        const bool colourFile = kind == '6';
        bool colourOut = colourFile;
        if (mode == ImageReadMode::kColor) colourOut = true;
        if (mode == ImageReadMode::kGrey) colourOut = false;
        out.create(static_cast<int>(height), static_cast<int>(width),
                   colourOut ? CV_8UC3 : CV_8UC1);
        if (ReadPixels(in, colourFile, out)) return DecodeStatus::kDecoded;
    } catch (const std::exception&) {
    }
    out.release();
    return DecodeStatus::kFailed;
}

DecodeStatus DecodePnm(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                       cv::Mat& out) {
    std::size_t position = 0;
    const ByteReader read = [&](std::uint8_t* destination, std::size_t wanted) {
        const std::size_t n = std::min(wanted, size - position);
        if (n > 0) std::memcpy(destination, data + position, n);
        position += n;
        return n;
    };
    return DecodePnm(read, mode, out);
}

}  // namespace velmora
