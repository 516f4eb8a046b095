#include "output/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "base/unique_fd.h"
#include "output/codec_module.h"
#include "output/jpeg_decoder.h"
#include "output/jpeg_encoder.h"
#include "output/png_codec.h"
#include "output/pnm_codec.h"
#include "output/tiff_codec.h"

namespace velmora {

namespace {

// Why the last read on this thread failed, when a decoder said.
thread_local std::string g_readProblem;

// OpenCV's imread flags of the same meaning, for the codec module.
int OpenCvFlags(ImageReadMode mode) {
    switch (mode) {
        case ImageReadMode::kColor:
            return 1;  // IMREAD_COLOR
        case ImageReadMode::kGrey:
            return 0;  // IMREAD_GRAYSCALE
        case ImageReadMode::kAnyColor:
            return 4;  // IMREAD_ANYCOLOR
        case ImageReadMode::kUnchanged:
            break;
    }
    return -1;  // IMREAD_UNCHANGED
}

// The EXIF orientation turned into pixels, with the same flips and
// transpositions as imread, so a photo taken sideways reads upright.
void ApplyOrientation(cv::Mat& image, int orientation) {
    switch (orientation) {
        case 2:
            cv::flip(image, image, 1);
            break;
        case 3:
            cv::flip(image, image, -1);
            break;
        case 4:
            cv::flip(image, image, 0);
            break;
        case 5:
            cv::transpose(image, image);
            break;
        case 6:
            cv::transpose(image, image);
            cv::flip(image, image, 1);
            break;
        case 7:
            cv::transpose(image, image);
            cv::flip(image, image, -1);
            break;
        case 8:
            cv::transpose(image, image);
            cv::flip(image, image, 0);
            break;
        default:
            break;
    }
}

// The in-process decoders. kNotHandled for formats (and format variants)
// only the codec module reads.
// JPEGs carry their EXIF orientation into the pixels, as imread and imdecode
// do, except when the caller wants the image as stored.
DecodeStatus DecodeInProcess(const std::uint8_t* data, std::size_t size, ImageReadMode mode,
                             cv::Mat& out) {
    if (LooksLikeJpeg(data, size)) {
        int orientation = 1;
        const DecodeStatus status = DecodeJpeg(data, size, mode, out, orientation, &g_readProblem);
        if (status == DecodeStatus::kDecoded && mode != ImageReadMode::kUnchanged) {
            ApplyOrientation(out, orientation);
        }
        return status;
    }
    if (LooksLikePng(data, size)) return DecodePng(data, size, mode, out);
    if (LooksLikeTiff(data, size)) return DecodeTiff(data, size, mode, out);
    if (LooksLikePnm(data, size)) return DecodePnm(data, size, mode, out);
    return DecodeStatus::kNotHandled;
}

// Reads exactly `size` bytes unless the file ends or fails first.
bool ReadFully(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

enum class FileRead { kBytes, kDecoded, kOtherFormat, kUnreadable };

// The whole file when it starts like a format decoded here from memory; a
// binary PNM is decoded while it is read (kDecoded, the image in `image`),
// since a raw frame is as large as the image and would otherwise be held
// twice. kOtherFormat (nothing read beyond the signature) for anything the
// codec module reads, so a large file of another kind is never pulled into
// memory for nothing.
FileRead ReadInProcessFormat(const std::string& path, ImageReadMode mode,
                             std::vector<std::uint8_t>& bytes, cv::Mat& image) {
    // Non-blocking, so that a pipe named like an image is refused at once
    // below instead of waiting for a writer.
    const CUniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int fd = file.Get();
    if (fd < 0) return FileRead::kUnreadable;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        return FileRead::kUnreadable;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    std::uint8_t head[8] = {};
    const std::size_t headSize = size < sizeof head ? size : sizeof head;
    if (!ReadFully(fd, head, headSize)) return FileRead::kUnreadable;
    if (LooksLikePnm(head, headSize)) {
        std::size_t headLeft = headSize;
        const ByteReader read = [&](std::uint8_t* data, std::size_t wanted) -> std::size_t {
            if (headLeft > 0) {
                const std::size_t n = std::min(wanted, headLeft);
                std::copy(head + headSize - headLeft, head + headSize - headLeft + n, data);
                headLeft -= n;
                return n;
            }
            for (;;) {
                const ssize_t got = ::read(fd, data, wanted);
                if (got < 0 && errno == EINTR) continue;
                return got > 0 ? static_cast<std::size_t>(got) : 0;
            }
        };
        switch (DecodePnm(read, mode, image)) {
            case DecodeStatus::kDecoded:
                return FileRead::kDecoded;
            case DecodeStatus::kNotHandled:
                return FileRead::kOtherFormat;
            case DecodeStatus::kFailed:
                break;
        }
        return FileRead::kUnreadable;
    }
    if (!LooksLikeJpeg(head, headSize) && !LooksLikePng(head, headSize) &&
        !LooksLikeTiff(head, headSize)) {
        return FileRead::kOtherFormat;
    }
    bytes.resize(size);
    std::copy(head, head + headSize, bytes.begin());
    // A file that shrank since fstat is unreadable, not half an image.
    if (!ReadFully(fd, bytes.data() + headSize, size - headSize)) return FileRead::kUnreadable;
    return FileRead::kBytes;
}

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// What the in-process JPEG writer takes: 8-bit grey or BGR.
bool JpegWritable(const cv::Mat& image) {
    return image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3);
}

// What the in-process PNG writer takes: 8 or 16 bits, grey, BGR or BGRA.
bool PngWritable(const cv::Mat& image) {
    return (image.depth() == CV_8U || image.depth() == CV_16U) &&
           (image.channels() == 1 || image.channels() == 3 || image.channels() == 4);
}

// The TIFF writer takes grey and BGR; four-channel TIFFs stay with OpenCV's
// writer and come out as they always did.
bool TiffWritable(const cv::Mat& image) {
    return (image.depth() == CV_8U || image.depth() == CV_16U) &&
           (image.channels() == 1 || image.channels() == 3);
}

}  // namespace

std::string LastImageReadProblem() { return g_readProblem; }

cv::Mat ReadImageFile(const std::string& path, ImageReadMode mode) {
    g_readProblem.clear();
    cv::Mat image;
    try {
        std::vector<std::uint8_t> bytes;
        const FileRead read = ReadInProcessFormat(path, mode, bytes, image);
        if (read == FileRead::kUnreadable) return {};
        if (read == FileRead::kDecoded) return image;
        if (read == FileRead::kBytes) {
            const DecodeStatus status = DecodeInProcess(bytes.data(), bytes.size(), mode, image);
            if (status == DecodeStatus::kDecoded) return image;
            if (status == DecodeStatus::kFailed) return {};
            bytes.clear();
            bytes.shrink_to_fit();
        }
        const CCodecModule* module = SharedCodecModule();
        return module ? module->Read(path, OpenCvFlags(mode), &g_readProblem) : cv::Mat();
    } catch (const std::exception&) {
        return {};
    }
}

cv::Mat DecodeImage(const std::uint8_t* data, std::size_t size, ImageReadMode mode) {
    g_readProblem.clear();
    if (!data || size == 0) return {};
    cv::Mat image;
    try {
        const DecodeStatus status = DecodeInProcess(data, size, mode, image);
        if (status == DecodeStatus::kDecoded) return image;
        if (status == DecodeStatus::kFailed) return {};
        const CCodecModule* module = SharedCodecModule();
        return module ? module->Decode(data, size, OpenCvFlags(mode), &g_readProblem) : cv::Mat();
    } catch (const std::exception&) {
        return {};
    }
}

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    if (image.empty()) return false;
    const std::string extension = LowerExtension(path);
    try {
        if ((extension == "jpg" || extension == "jpeg" || extension == "jpe") &&
            JpegWritable(image)) {
            // imwrite's defaults: quality 95, no density unit.
            return EncodeJpegFile(path, image, 95, 0, 0);
        }
        if (extension == "png" && PngWritable(image)) return EncodePngFile(path, image);
        if ((extension == "tif" || extension == "tiff") && TiffWritable(image)) {
            return EncodeTiffFile(path, image);
        }
        const CCodecModule* module = SharedCodecModule();
        return module && module->Write(path, image);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace velmora
