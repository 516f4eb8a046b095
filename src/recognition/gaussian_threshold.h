#pragma once

#include <opencv2/core.hpp>

namespace velmora {

// The same pixels as cv::adaptiveThreshold(grey, out, 255,
// ADAPTIVE_THRESH_GAUSSIAN_C, THRESH_BINARY, block, constant), computed
// several times faster for 8-bit one-channel images. OpenCV blurs such an
// image in single-precision floats (its row filter adds the taps in order
// with fused multiply-adds, its column filter adds mirrored row pairs); this
// function does the same arithmetic in the same order with AVX2, so every
// rounding is the same. It hands the work to cv::adaptiveThreshold itself
// whenever it cannot promise that: no AVX2/FMA on this processor, an OpenCV
// whose blur disagrees with ours on a probe image, another depth or channel
// count, an image one pixel wide or high, or a block of 5 or less (OpenCV
// has special small-kernel filters). Throws cv::Exception as OpenCV would
// for a block that is even or below 3.
void GaussianAdaptiveThreshold(const cv::Mat& grey, cv::Mat& out, int block, double constant);

// Whether GaussianAdaptiveThreshold takes its own path for this image and
// block rather than calling OpenCV.
bool GaussianThresholdIsOwnPath(const cv::Mat& grey, int block);

// The float blur our own path thresholds against, the one OpenCV's
// adaptive threshold computes from the image converted to floats: false
// (and `blurred` untouched) when GaussianAdaptiveThreshold leaves the work
// to OpenCV.
bool GaussianThresholdMean(const cv::Mat& grey, int block, cv::Mat& blurred);

}  // namespace velmora
