// The formats the product reads and writes rarely (BMP, PNM, WebP, JPEG 2000,
// ...) through OpenCV's imgcodecs, in a module of its own: imgcodecs pulls in
// well over a hundred shared libraries, and binding them at every start of the
// program costs more than most commands take. The product dlopens this module
// the first time it meets such a format.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include <opencv2/imgcodecs.hpp>

#include "output/codec_module_abi.h"

namespace {

// DICOM files (a 128-byte preamble, then "DICM") go to GDCM inside imgcodecs,
// which aborts the whole process on some damaged files instead of failing. A
// capture station has no use for medical images: they are never handed on.
constexpr std::size_t kDicomMagicAt = 128;

bool LooksLikeDicom(const unsigned char* head, std::size_t size) {
    return size >= kDicomMagicAt + 4 && std::memcmp(head + kDicomMagicAt, "DICM", 4) == 0;
}

bool FileLooksLikeDicom(const char* path) {
    unsigned char head[kDicomMagicAt + 4] = {};
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return LooksLikeDicom(head, got);
}

int Read(const char* path, int flags, cv::Mat* out) {
    try {
        if (FileLooksLikeDicom(path)) {
            out->release();
            return 0;
        }
        *out = cv::imread(path, flags);
        return out->empty() ? 0 : 1;
    } catch (const std::exception&) {
        out->release();
        return 0;
    }
}

int Decode(const unsigned char* data, std::size_t size, int flags, cv::Mat* out) {
    try {
        if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return 0;
        if (LooksLikeDicom(data, size)) {
            out->release();
            return 0;
        }
        // imdecode only reads the buffer; the const_cast is for cv::Mat's
        // constructor.
        const cv::Mat buffer(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
        *out = cv::imdecode(buffer, flags);
        return out->empty() ? 0 : 1;
    } catch (const std::exception&) {
        out->release();
        return 0;
    }
}

int Encode(const char* extension, const cv::Mat* image, std::vector<unsigned char>* out) {
    try {
        return cv::imencode(extension, *image, *out) ? 1 : 0;
    } catch (const std::exception&) {
        out->clear();
        return 0;
    }
}

constexpr velmora::CodecModuleTable kTable{velmora::kCodecModuleAbiVersion,
                                           sizeof(velmora::CodecModuleTable), Read, Decode, Encode};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* velmora_codec_module_table() {
    return &kTable;
}
