#include "capture/recognition_page.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "recognition/paper_area.h"

namespace velmora {

bool ReachesFarOutsideFrame(const cv::RotatedRect& rect, const cv::Size& size) {
    const double tolerance = 0.1 * std::min(size.width, size.height);
    cv::Point2f corners[4];
    rect.points(corners);
    for (const cv::Point2f& p : corners) {
        if (p.x < -tolerance || p.y < -tolerance || p.x > size.width + tolerance ||
            p.y > size.height + tolerance) {
            return true;
        }
    }
    return false;
}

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
    // The page is found once here, for the guard and for the cut, and the
    // pipeline then treats the cut page (or the whole frame) as uncropped.
    cv::Mat source = frame;
    if (job.settings.cutPageType == CropMode::kDeskew && !frame.empty()) {
        // A frame without plain paper anywhere (noise) holds no page, and
        // looking for one would cost the whole frame; the reader turns it
        // down at once.
        const DocumentDetection found =
            ShowsPlainPaper(frame) ? DetectDocument(frame) : DocumentDetection{};
        if (found.found && !ReachesFarOutsideFrame(found.rect, frame.size())) {
            const cv::Mat page = CropDetectedPage(frame, found, kDeskewMargin);
            if (!page.empty()) source = page;
        }
        job.settings.cutPageType = CropMode::kNone;
    }
    const std::vector<cv::Mat> pages = ProcessFrame(job, source);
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
