#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/message_sink.h"
#include "capture/capture_job.h"
#include "capture/document_detector.h"

namespace velmora {

// The page detector's parameters the settings ask for (IMAGE/RefineDetection).
DetectorParams DetectorParamsOf(const SystemSettings& settings);

// Pixels trimmed from every side of a page found on the desk.
constexpr int kDeskewMargin = 20;

// Crops, converts, cleans and stamps one frame by the job's settings: 0, 1
// or several finished pages. An empty frame gives none.
std::vector<cv::Mat> ProcessFrame(CaptureJob& job, const cv::Mat& frame);

// Runs the barcode step (when recognition is on), then writes the pages
// under the (possibly changed) base path, never replacing a file. Returns
// the paths written; `failures` (when given) says why a page was not.
std::vector<std::string> SaveCapture(CaptureJob& job, const std::vector<cv::Mat>& pages,
                                     const std::string& basePath, const MessageSink& showMessage,
                                     std::vector<std::string>* failures = nullptr);

// `top` above `bottom`, as wide as the wider one, rows padded with white on
// the right. `type` is CV_8UC3 or CV_8UC1. Empty when either input is empty.
cv::Mat StackPages(const cv::Mat& top, const cv::Mat& bottom, int type);

// The rectangle clipped to the frame and copied; nothing when the clipped
// rectangle has no area.
std::vector<cv::Mat> CropToRect(const cv::Mat& frame, int x, int y, int width, int height);

}  // namespace velmora
