#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/camera_backend.h"

namespace velmora {

// Margins cut from the frame's edges before rotation; -1 = not set.
struct CropMargins {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

// One published frame as capture will read it. A compressed frame stays
// the camera's bytes until someone asks for the pixels: the preview only
// looks at a reduced decode, so a frame no capture takes is never decoded
// whole. The first reader decodes, cuts and turns it; later readers share
// that picture.
class CStillFrame {
public:
    // A frame already converted, cut and turned.
    explicit CStillFrame(cv::Mat picture);
    // A raw frame, converted, cut by `margins` and turned by `rotation` on
    // the first call of Picture.
    CStillFrame(std::vector<uint8_t> raw, StreamFormat format, CropMargins margins, int rotation);
    CStillFrame(const CStillFrame&) = delete;
    CStillFrame& operator=(const CStillFrame&) = delete;

    // The picture, shared with every other reader (never write it); empty
    // when the frame does not decode.
    cv::Mat Picture();
    // Whether the picture exists already (tests, benchmarks).
    bool IsDecoded();

private:
    // Guards everything below: readers on several threads ask at once.
    std::mutex m_mutex;
    cv::Mat m_picture;
    bool m_pending = false;  // raw bytes still to be decoded
    std::vector<uint8_t> m_raw;
    StreamFormat m_format;
    CropMargins m_margins;
    int m_rotation = 0;
};

}  // namespace velmora
