#pragma once

#include <ostream>
#include <string>

#include <opencv2/core.hpp>

namespace velmora::cli {

// The image at `path` as a 3-channel frame, as a camera would hand it over.
// On failure (missing, unreadable or not an image) says so on `err` as
// "velmora-cli COMMAND: cannot read image 'PATH'" and returns an empty image.
cv::Mat ReadFrame(const std::string& path, const char* command, std::ostream& err);

}  // namespace velmora::cli
