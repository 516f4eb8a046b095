#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "capture/document_detector.h"

namespace velmora {

// Every document of the frame as a rotated rectangle in full-frame
// coordinates, in contour order. Empty when none was found. With
// params.refine, shapes that cannot be documents (too thin, too small, too
// colourful) are left out.
// The search runs on a reduced copy at params.scale, never below 0.1.
std::vector<cv::RotatedRect> DetectDocuments(const cv::Mat& frame,
                                             const DetectorParams& params = {});

// One upright, trimmed page per document found; empty when none was found.
std::vector<cv::Mat> MultiDeskewCrop(const cv::Mat& frame, int margin,
                                     const DetectorParams& params = {});

}  // namespace velmora
