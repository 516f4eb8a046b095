#pragma once

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace velmora {

// resize(src, Size(), f, f, INTER_LINEAR), except that a page too small to
// leave a pixel at that factor is reduced to at least one pixel per side
// instead of failing.
inline cv::Mat ReduceBy(const cv::Mat& src, double factor) {
    cv::Mat out;
    if (cvRound(src.cols * factor) >= 1 && cvRound(src.rows * factor) >= 1) {
        cv::resize(src, out, cv::Size(), factor, factor, cv::INTER_LINEAR);
    } else {
        cv::resize(src, out,
                   cv::Size(std::max(1, cvRound(src.cols * factor)),
                            std::max(1, cvRound(src.rows * factor))),
                   0, 0, cv::INTER_LINEAR);
    }
    return out;
}

}  // namespace velmora
