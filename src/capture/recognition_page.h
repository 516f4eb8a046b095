#pragma once

#include <opencv2/core.hpp>

#include "output/system_settings.h"

namespace velmora {

// The page the text recognition reads from a camera frame: the capture
// pipeline with colour mode, both watermarks, shadow removal, deformation
// crop and multi-page crop switched off (they would only hide or split the
// text), the custom rectangle when that crop mode is chosen, and of the
// pages it gives the largest (the first on a tie). Empty when it finds none.
// With the page found automatically, a page whose rectangle reaches far
// outside the frame is not a page but the outline of several things lying
// together (a page, a card and a photo): then the whole frame is read, as
// with no crop, where the recogniser finds the paper itself.
cv::Mat RecognitionPage(const SystemSettings& settings, const cv::Mat& frame);

// True when a corner of `rect` lies further outside a frame of `size` than a
// tenth of the frame's shorter side: more than a page overhanging the edge.
bool ReachesFarOutsideFrame(const cv::RotatedRect& rect, const cv::Size& size);

}  // namespace velmora
