#pragma once

// The stages the preview worker runs on each frame, as plain functions for
// the worker, its tests and its benchmark. Nothing outside the camera layer
// needs them.

#include <vector>

#include <opencv2/core.hpp>

#include "camera/still_frame.h"
#include "capture/document_detector.h"

namespace velmora {

// The part of the frame inside the margins; the whole frame when a margin
// is not set or the margins leave no picture.
cv::Rect CropRect(cv::Size frame, const CropMargins& margins);
// A new matrix holding the region turned by 0, 90, 180 or 270 degrees.
cv::Mat RotateCopy(const cv::Mat& region, int rotation);
// The same into `target`, which is reused when it has the right size.
void RotateInto(const cv::Mat& region, int rotation, cv::Mat& target);
// Detects the page(s) and draws the outline on the image.
std::vector<cv::RotatedRect> DrawOutline(cv::Mat& display, bool multi);
// The same on a display image that shows the frame reduced by `reduction`
// (1, 2 or 4): the detector looks at the copy it would have made of the
// whole frame, the outline is drawn to the display's scale, and the
// rectangles come back in the frame's pixels.
std::vector<cv::RotatedRect> DrawOutline(cv::Mat& display, bool multi, const DetectorParams& params,
                                         int reduction);

// How far the preview may reduce a frame of `frame` pixels (after the
// margins and turn) for a viewer that shows it at most `limit` large: 1, 2,
// 4 or 8, the largest that still covers the limit on both sides; 4 at most
// while the outline is on, whose detector looks at a fifth of the frame. An
// empty limit means the whole frame.
int ChooseDisplayReduction(cv::Size frame, cv::Size limit, bool outline);

// A matrix of the size and type from the pool that no one but the pool
// holds any more, or a new one (kept in the pool while it has room).
cv::Mat TakePooledBuffer(std::vector<cv::Mat>& pool, cv::Size size, int type);

// Margin rounding: the nearest multiple of 4.
int RoundMargin(int value);

}  // namespace velmora
