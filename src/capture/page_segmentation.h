#pragma once

#include <vector>

#include <opencv2/core.hpp>

// The stages the single- and multiple-document detectors share: edge
// strength on a reduced frame, its threshold and closing, and the sorting of
// the resulting contours into classes the mask is built from.
namespace velmora::page_segmentation {

using Contour = std::vector<cv::Point>;

// Binary edge image of the frame reduced by `scale`: per channel median blur
// and Sobel magnitudes summed, threshold mean + k * sqrt(stddev), one 3x3
// closing. Empty when the frame is empty or too small to reduce. `filtered`,
// when given, receives the median-filtered reduced frame the edges came
// from, for a second look that need not reduce the frame again.
cv::Mat EdgeMask(const cv::Mat& frame, int medianK, int sobelK, double scale, double k,
                 cv::Mat* filtered = nullptr);

// Contours of the edge mask, sorted into classes (indices into `contours`,
// contour order kept). Contours of none of the classes are dropped.
struct ContourClasses {
    std::vector<Contour> contours;
    std::vector<Contour> interior;      // closed regions larger than minArea
    std::vector<Contour> heightLines;   // thin, from top to bottom edge
    std::vector<Contour> widthLines;    // thin, from left to right edge
    std::vector<Contour> largeCorners;  // touch one corner, over a third of the frame
    std::vector<Contour> thinCorners;   // touch one corner, thin
};
ContourClasses ClassifyContours(const cv::Mat& edgeMask, double minArea);

// Fills the interior regions into `mask` (zeros of the edge mask's size),
// closes edge lines and completes large corner pieces. When `anchors` is
// given, the first point of every piece that contributed is appended to it
// so the single-page detector can join them into one region.
void FillRegionsAndLines(cv::Mat& mask, const ContourClasses& classes,
                         std::vector<cv::Point>* anchors);
// Erases thin corner pieces (stand edges, desk corners) from the mask; done
// last so that no join drawn before brings them back.
void EraseThinCorners(cv::Mat& mask, const ContourClasses& classes);

}  // namespace velmora::page_segmentation
