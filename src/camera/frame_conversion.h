#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/camera_backend.h"

namespace velmora {

// A raw camera frame (YUYV, BGR24 or MJPG) as 3-channel BGR into `bgr`,
// whose buffer is reused when it fits. False for a short or torn frame.
bool ConvertToBgr(const std::vector<uint8_t>& raw, const StreamFormat& format, cv::Mat& bgr);

// The same picture reduced by `denominator` (1, 2, 4 or 8), each side
// divided and rounded up. An MJPG frame is decoded at that scale directly
// (DCT scaling skips most of the inverse transform and the colour
// conversion of the pixels it would drop), the others are converted and
// shrunk. For looking at only: the decode trades exactness for speed.
bool ConvertToBgrReduced(const std::vector<uint8_t>& raw, const StreamFormat& format,
                         int denominator, cv::Mat& bgr);

// The size a frame has after ConvertToBgrReduced.
cv::Size ReducedSize(cv::Size frame, int denominator);

}  // namespace velmora
