#pragma once

// The binary interface between the product and its OpenCV codec module
// (velmora_opencv_codecs.so). Both sides are built from the same tree with the
// same compiler and the same OpenCV, so OpenCV and standard-library objects
// may pass by pointer; the version and size fields catch a stale module.
// No function of the table lets an exception out.

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

constexpr unsigned kCodecModuleAbiVersion = 2;

struct CodecModuleTable {
    unsigned abiVersion;
    std::size_t tableSize;
    // cv::imread(path, flags) into *out; 1 when an image was read.
    int (*read)(const char* path, int flags, cv::Mat* out);
    // cv::imdecode of `size` bytes at `data` into *out; 1 when decoded.
    int (*decode)(const unsigned char* data, std::size_t size, int flags, cv::Mat* out);
    // cv::imencode(extension, *image) with default parameters into *out;
    // 1 when encoded. The product writes the bytes itself, so that every
    // write and the close are checked (imwrite ignores a full disk).
    int (*encode)(const char* extension, const cv::Mat* image, std::vector<unsigned char>* out);
};

}  // namespace velmora

// The module's one exported symbol, a CodecModuleTable. Its type is the one
// the loader calls every module's entry through: a call through another
// function type would be undefined.
extern "C" const void* velmora_codec_module_table();
constexpr const char* kCodecModuleEntryName = "velmora_codec_module_table";
