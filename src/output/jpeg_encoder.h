#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace velmora {

// Baseline JPEG of a 1-channel (grey) or 3-channel (blue-green-red) page,
// written to `path` as it stands. The colour rows go to libjpeg-turbo in
// their stored order, so the page is never copied. A density below 1 writes
// no unit (aspect ratio 1:1), since a JFIF density must be positive.
// False on any failure; the file may then be incomplete.
bool EncodeJpegFile(const std::string& path, const cv::Mat& page, int quality, int xDpi, int yDpi);

}  // namespace velmora
