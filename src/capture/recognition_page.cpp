#include "capture/recognition_page.h"

#include <cstdint>
#include <vector>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"

namespace velmora {

cv::Mat RecognitionPage(const SystemSettings& settings, const cv::Mat& frame) {
    CaptureJob job;
    job.settings = settings;
    job.settings.color = ColorMode::kColor;
    job.settings.dateMark = false;
    job.settings.customMark = false;
    job.settings.shadow = false;
    job.settings.deformation = false;
    job.settings.multiCutPage = false;
    if (job.settings.cutPageType == CropMode::kCustomRect) {
        job.settings.captureRect = job.settings.documentRect;
    }
    const std::vector<cv::Mat> pages = ProcessFrame(job, frame);
    cv::Mat largest;
    for (const cv::Mat& page : pages) {
        if (static_cast<int64_t>(page.rows) * page.cols >
            static_cast<int64_t>(largest.rows) * largest.cols) {
            largest = page;
        }
    }
    return largest;
}

}  // namespace velmora
