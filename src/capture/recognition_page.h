#pragma once

#include <opencv2/core.hpp>

#include "output/system_settings.h"

namespace velmora {

// The page the text recognition reads from a camera frame: the capture
// pipeline with colour mode, both watermarks, shadow removal, deformation
// crop and multi-page crop switched off (they would only hide or split the
// text), the custom rectangle when that crop mode is chosen, and of the
// pages it gives the largest (the first on a tie). Empty when it finds none.
cv::Mat RecognitionPage(const SystemSettings& settings, const cv::Mat& frame);

}  // namespace velmora
