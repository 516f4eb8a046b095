#include "capture/grab_pages.h"

#include <opencv2/imgproc.hpp>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"

namespace velmora {

namespace {

bool NearOne(double factor) { return factor >= 0.999 && factor <= 1.001; }

std::vector<cv::Mat> DocumentPages(const SystemSettings& live, IFrameSource& camera) {
    cv::Mat frame = camera.GetCurrentFrame();
    if (frame.empty()) return {};
    CaptureJob job;
    job.settings = live;
    const double fy = NormalizeFrameSize(frame, live.docCamWidth, live.docCamHeight);
    if (const std::optional<IntRect> rect = camera.CropRectangle()) {
        job.settings.captureRect = {static_cast<int32_t>(rect->left * fy),
                                    static_cast<int32_t>(rect->top * fy),
                                    static_cast<int32_t>(rect->right * fy),
                                    static_cast<int32_t>(rect->bottom * fy)};
    }
    return ProcessFrame(job, frame);
}

std::vector<cv::Mat> PortraitPages(const SystemSettings& live, IFrameSource& camera) {
    CaptureJob job;
    job.settings = live;
    if (const std::optional<IntRect> rect = camera.CropRectangle()) {
        job.settings.captureRect = *rect;
    }
    job.settings.shadow = false;
    std::vector<cv::Mat> pages = ProcessFrame(job, camera.GetCurrentFrame());
    pages.resize(std::min<size_t>(pages.size(), 1));
    return pages;
}

// The portrait picture stacked under the document pages of the two-camera
// view, or an empty image when the portrait camera gave nothing usable.
cv::Mat PortraitStripPage(const SystemSettings& live, IFrameSource& camera) {
    cv::Mat frame = camera.GetCurrentFrame();
    if (frame.empty()) return {};
    CaptureJob job;
    job.settings = live;
    cv::Size requested = camera.RequestedSize();
    if (requested.width <= 0 || requested.height <= 0) requested = frame.size();
    const cv::Size target = frame.cols > frame.rows ? requested
                                                    : cv::Size(requested.height, requested.width);
    job.settings.cutPageType = 0;
    const std::optional<IntRect> rect = camera.CropRectangle();
    if (rect && rect->left != rect->right) {
        job.settings.cutPageType = 2;
        const int fx = target.width / frame.cols;
        const int fy = target.height / frame.rows;
        job.settings.captureRect = {rect->left * fx, rect->top * fy, rect->right * fx,
                                    rect->bottom * fy};
    }
    if (target != frame.size()) cv::resize(frame, frame, target, 0, 0, cv::INTER_LINEAR);
    job.settings.dateMark = false;
    job.settings.shadow = false;
    job.settings.deformation = false;
    std::vector<cv::Mat> pages = ProcessFrame(job, frame);
    return pages.empty() ? cv::Mat() : pages.front();
}

}  // namespace

double NormalizeFrameSize(cv::Mat& frame, int width, int height) {
    if (frame.empty() || width <= 0 || height <= 0) return 1.0;
    double fx = 0;
    double fy = 0;
    if (frame.rows > frame.cols) {
        fy = static_cast<double>(width) / frame.rows;
        fx = static_cast<double>(height) / frame.cols;
    } else {
        fy = static_cast<double>(height) / frame.rows;
        fx = static_cast<double>(width) / frame.cols;
    }
    if (NearOne(fx) && NearOne(fy)) return 1.0;
    cv::Mat scaled;
    cv::resize(frame, scaled, cv::Size(), fx, fy, cv::INTER_LINEAR);
    frame = scaled;
    return fy;
}

std::vector<cv::Mat> GrabPages(const SystemSettings& live, const CameraSet& cameras) {
    if (cameras.twoCameraView && cameras.activeCamera == 0 && cameras.document != nullptr &&
        cameras.portrait != nullptr) {
        std::vector<cv::Mat> pages = DocumentPages(live, *cameras.document);
        const cv::Mat portrait = PortraitStripPage(live, *cameras.portrait);
        // Without a portrait picture the document pages are kept as they
        // are rather than lost.
        if (portrait.empty()) return pages;
        for (cv::Mat& page : pages) {
            page = StackPages(page, portrait, page.channels() == 3 ? CV_8UC3 : CV_8UC1);
        }
        return pages;
    }
    if (cameras.activeCamera == 0 && cameras.document != nullptr) {
        return DocumentPages(live, *cameras.document);
    }
    if (cameras.activeCamera == 1 && cameras.portrait != nullptr) {
        return PortraitPages(live, *cameras.portrait);
    }
    return {};
}

}  // namespace velmora
