#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/camera_backend.h"

namespace velmora {

// A raw camera frame (YUYV, BGR24 or MJPG) as 3-channel BGR into `bgr`,
// whose buffer is reused when it fits. False for a short or torn frame.
bool ConvertToBgr(const std::vector<uint8_t>& raw, const StreamFormat& format, cv::Mat& bgr);

}  // namespace velmora
