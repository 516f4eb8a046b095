#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// Every document of the frame as a rotated rectangle in full-frame
// coordinates, in contour order. Empty when none was found.
std::vector<cv::RotatedRect> DetectDocuments(const cv::Mat& frame, int medianK, int sobelK,
                                             double scale, double areaRatio, double k);

// One upright, trimmed page per document found; empty when none was found.
std::vector<cv::Mat> MultiDeskewCrop(const cv::Mat& frame, int margin, int medianK, int sobelK,
                                     double k, double scale, double areaRatio);

}  // namespace velmora
