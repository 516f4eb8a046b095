#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// Packs a 1-channel page into rows of (width + 7) / 8 bytes, most
// significant bit first, 1 where the pixel is dark (below 125).
std::vector<uint8_t> PackBilevel(const cv::Mat& page);

// One-page, one-strip CCITT Group 4 TIF, white-is-zero, written to `path`.
// Resolutions below 1 are stored as 96 dpi. False on any failure.
bool EncodeBilevelTiffFile(const std::string& path, const cv::Mat& page, int xDpi, int yDpi);

}  // namespace velmora
