#pragma once

#include <opencv2/core.hpp>

namespace velmora {

// Black-and-white conversion by local contrast: a 1-channel page of 0 and
// 255, the page's size. An empty page gives an empty result.
cv::Mat Binarize(const cv::Mat& page, int window, int background, double k);

// Turns dark specks of fewer than maxSize pixels (8-connected) white, in
// place. Only 1-channel pages (others: false, unchanged); maxSize <= 0 does
// nothing.
bool RemoveSpeckles(cv::Mat& page, int maxSize);

// Whitens dark areas that touch the page border, in place (1-channel pages).
void ClearBorderDark(cv::Mat& page);

}  // namespace velmora
