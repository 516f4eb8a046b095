#pragma once

#include <opencv2/core.hpp>

namespace velmora {

// Enhancement of colour and grey pages.
class CImageProcess {
public:
    // Scales the page so that the paper comes out near `target`.
    static cv::Mat NormalizeBrightness(const cv::Mat& page, int target);
    // Flattens shadows and uneven light; chroma outside 0..255 means 50.
    static cv::Mat RemoveShadow(const cv::Mat& page, int chroma);
};

}  // namespace velmora
