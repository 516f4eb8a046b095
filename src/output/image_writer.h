#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/atomic_file.h"
#include "output/system_settings.h"

namespace velmora {

// Writes every page of a capture under `basePath` (folder + name, no
// extension) with the writer chosen by IMAGE/IMG_FORMAT and IMAGE/COLOR of
// `settings`; two or more pages get "_00", "_01", ... suffixes. A capture
// never replaces a file: a taken name gets "-1", "-2", ... before its
// extension. Returns the paths written, in page order; a page that could not
// be written is left out and, with `failures`, described there as
// "NAME: reason".
std::vector<std::string> SavePages(const SystemSettings& settings,
                                   const std::vector<cv::Mat>& pages, const std::string& basePath,
                                   std::vector<std::string>* failures = nullptr);

// Baseline JPEG of a 1- or 3-channel page at basePath + ".jpg" with the
// settings' quality and XDPI x YDPI density. Returns the path the file took,
// or "" when nothing complete was written (no partial file is left under
// that name; `why` then says what went wrong).
std::string WriteJpeg(const SystemSettings& settings, const std::string& basePath,
                      const cv::Mat& page, NameClash clash = NameClash::kReplace,
                      std::string* why = nullptr);

// One-strip CCITT Group 4 TIF of a 1-channel page at basePath + ".tif":
// pixels below 125 are black, the width is rounded up to a multiple of 8 with
// white. Returns the path the file took, or "" when it could not be written.
std::string WriteBilevelTiff(const SystemSettings& settings, const std::string& basePath,
                             const cv::Mat& page, NameClash clash = NameClash::kReplace,
                             std::string* why = nullptr);

// WriteImageFile under an AtomicFile replacing `path`: the codec follows the
// extension, and nothing is left under `path` when the write fails.
bool WriteWithCodec(const std::string& path, const cv::Mat& page);

// Largest side a JPEG can have.
constexpr int kMaxJpegSide = 65535;

// The reason text of an errno value, for the messages of the writers.
std::string FileErrorText(int error);

}  // namespace velmora
