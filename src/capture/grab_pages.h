#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "capture/frame_source.h"
#include "output/system_settings.h"

namespace velmora {

// Takes the frame(s) of the active camera mode and runs them through
// ProcessFrame with copies of the live settings. Empty when there is no
// frame or no camera.
std::vector<cv::Mat> GrabPages(const SystemSettings& live, const CameraSet& cameras);

// Scales a document frame to the configured capture size in the frame's own
// orientation (a portrait frame gets the landscape size turned). Returns the
// vertical factor applied (1 when nothing was done), which the crop
// rectangle is scaled by.
double NormalizeFrameSize(cv::Mat& frame, int width, int height);

}  // namespace velmora
