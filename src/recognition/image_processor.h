#pragma once

#include <opencv2/core.hpp>

namespace velmora {

// Binary-image helper of the contour line features: directional ink runs and
// thinning to a one-pixel skeleton. Images are CV_8UC1, non-zero = ink.
class CImageProcessor {
public:
    // Orientations: 0 horizontal, 1 vertical, 2 diagonal (down-right),
    // 3 anti-diagonal (down-left).
    static constexpr int kOrientations = 4;

    // Length of the ink run through (row, col) along an orientation: run one
    // way + run the other way + 1; 0 on background or outside.
    static int RunLength(const cv::Mat& image, int row, int col, int orientation);
    // The longest of the four orientations.
    static int LongestRun(const cv::Mat& image, int row, int col);

    // Two-sub-iteration thinning (Zhang–Suen) until nothing changes; ink
    // becomes 1, background 0.
    static cv::Mat Thin(const cv::Mat& image);

    // Removes staircase corners of a skeleton: a pixel with ink neighbours on
    // two orthogonal sides and an empty diagonal between them goes when the
    // longest ink line through that diagonal pixel (in `ink`) is longer than
    // the one through the pixel itself.
    static void RemoveSteps(cv::Mat& skeleton, const cv::Mat& ink);
};

}  // namespace velmora
