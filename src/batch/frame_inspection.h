#pragma once

#include <opencv2/core.hpp>

#include "capture/document_detector.h"

namespace velmora {

// The share of a frame's width and height the continuous-shooting checks
// look at: a 2592 x 1944 stream becomes 518 x 388, small enough for the
// presence and similarity tests to take a few milliseconds.
inline constexpr double kInspectionScale = 0.2;

// A reduced copy of a camera frame (bilinear, kInspectionScale of each
// side); empty for an empty frame.
cv::Mat ReduceForInspection(const cv::Mat& frame);

// True when the page detector finds a document covering more than 4% of
// the reduced frame. An empty frame has none. With the refinement on (the
// default), a shape that cannot be a page (a pen, a ruler, a coin, a sticky
// note) is no document either.
bool HasDocument(const cv::Mat& reduced, const DetectorParams& params = {});

// True when little changed between two reduced frames: the outer contours
// of the pixels where any channel differs by more than 50 enclose at most
// 5% of the frame. False when either is empty or their shapes differ, so a
// missing frame never counts as "the same".
bool IsSimilarFrame(const cv::Mat& p, const cv::Mat& q);

}  // namespace velmora
