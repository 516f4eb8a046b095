#pragma once

// The stages the preview worker runs on each frame, as plain functions for
// the worker, its tests and its benchmark. Nothing outside the camera layer
// needs them.

#include <vector>

#include <opencv2/core.hpp>

#include "camera/preview_worker.h"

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

// A matrix of the size and type from the pool that no one but the pool
// holds any more, or a new one (kept in the pool while it has room).
cv::Mat TakePooledBuffer(std::vector<cv::Mat>& pool, cv::Size size, int type);

// Margin rounding: the nearest multiple of 4.
int RoundMargin(int value);

}  // namespace velmora
