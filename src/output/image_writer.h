#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "output/system_settings.h"

namespace velmora {

// Writes every page of a capture under `basePath` (folder + name, no
// extension) with the writer chosen by IMAGE/IMG_FORMAT and IMAGE/COLOR of
// `settings`; two or more pages get "_00", "_01", ... suffixes. Returns the
// paths written, in page order; a page that could not be written is left out.
std::vector<std::string> SavePages(const SystemSettings& settings,
                                   const std::vector<cv::Mat>& pages,
                                   const std::string& basePath);

// Baseline JPEG of a 1- or 3-channel page at basePath + ".jpg" with the
// settings' quality and XDPI x YDPI density. Returns the path, or "" when
// nothing complete was written (no partial file is left under that name).
std::string WriteJpeg(const SystemSettings& settings, const std::string& basePath,
                      const cv::Mat& page);

// One-strip CCITT Group 4 TIF of a 1-channel page at basePath + ".tif":
// pixels below 125 are black, the width is rounded up to a multiple of 8 with
// white. Returns the path, or "" when the file could not be written.
std::string WriteBilevelTiff(const SystemSettings& settings, const std::string& basePath,
                             const cv::Mat& page);

// WriteImageFile under an AtomicFile: the codec follows the extension, and
// nothing is left under `path` when the write fails.
bool WriteWithCodec(const std::string& path, const cv::Mat& page);

}  // namespace velmora
