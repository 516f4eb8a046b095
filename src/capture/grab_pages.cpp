/*
 * Turns the cameras' current frames into finished pages. TakeFrames shoots only the cameras the
 * active view needs, and ProcessFrames sends each shot through ProcessFrame with a copy of the
 * live settings adjusted for that camera. Document frames are first scaled to the configured
 * document camera size, with their crop rectangle scaled to match. A portrait frame gives at most
 * one page. In the two-camera view, a portrait strip is stacked under every document page.
 * GrabPages runs both steps in that order.
 */
#include "capture/grab_pages.h"

#include <opencv2/imgproc.hpp>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"

namespace velmora {

namespace {

// A factor within 0.1% of 1 counts as no change, so rounding in the stream size does not cost a
// resize.
bool NearOne(double factor) { return factor >= 0.999 && factor <= 1.001; }

std::vector<cv::Mat> DocumentPages(const SystemSettings& live, const CameraShot& camera) {
    cv::Mat frame = camera.frame;
    if (frame.empty()) return {};
    CaptureJob job;
    job.settings = live;
    // The returned vertical factor scales every edge of the crop rectangle, so the rectangle still
    // covers the same part of the rescaled frame.
    const double fy = NormalizeFrameSize(frame, live.docCamWidth, live.docCamHeight);
    if (const std::optional<IntRect>& rect = camera.cropRectangle) {
        job.settings.captureRect = {
            static_cast<int32_t>(rect->left * fy), static_cast<int32_t>(rect->top * fy),
            static_cast<int32_t>(rect->right * fy), static_cast<int32_t>(rect->bottom * fy)};
    }
    return ProcessFrame(job, frame);
}

// Shadow removal is always off for the portrait camera, and only the first page is kept.
std::vector<cv::Mat> PortraitPages(const SystemSettings& live, const CameraShot& camera) {
    CaptureJob job;
    job.settings = live;
    if (camera.cropRectangle) job.settings.captureRect = *camera.cropRectangle;
    job.settings.shadow = false;
    std::vector<cv::Mat> pages = ProcessFrame(job, camera.frame);
    pages.resize(std::min<size_t>(pages.size(), 1));
    return pages;
}

// The portrait picture stacked under the document pages of the two-camera
// view, or an empty image when the portrait camera gave nothing usable.
cv::Mat PortraitStripPage(const SystemSettings& live, const CameraShot& camera) {
    cv::Mat frame = camera.frame;
    if (frame.empty()) return {};
    CaptureJob job;
    job.settings = live;
    cv::Size requested = camera.requestedSize;
    // Without a requested size, the frame's own size is the target.
    if (requested.width <= 0 || requested.height <= 0) requested = frame.size();
    // A frame that is not wider than tall gets the requested size turned on its side. For example,
    // a request of 1920 x 1080 with a 720 x 1280 frame gives 1080 x 1920.
    const cv::Size target =
        frame.cols > frame.rows ? requested : cv::Size(requested.height, requested.width);
    job.settings.cutPageType = CropMode::kNone;
    const std::optional<IntRect>& rect = camera.cropRectangle;
    // Equal left and right edges mean the editor holds no rectangle, so the strip stays uncropped.
    if (rect && rect->left != rect->right) {
        job.settings.cutPageType = CropMode::kCustomRect;
        // These are integer factors, for example 1920 / 640 = 3. The rectangle is put into target
        // coordinates because the frame is resized to the target before it is processed.
        const int fx = target.width / frame.cols;
        const int fy = target.height / frame.rows;
        job.settings.captureRect = {rect->left * fx, rect->top * fy, rect->right * fx,
                                    rect->bottom * fy};
    }
    if (target != frame.size()) cv::resize(frame, frame, target, 0, 0, cv::INTER_LINEAR);
    // The strip gets no date mark, shadow removal or deformation crop, whatever the settings say.
    job.settings.dateMark = false;
    job.settings.shadow = false;
    job.settings.deformation = false;
    std::vector<cv::Mat> pages = ProcessFrame(job, frame);
    return pages.empty() ? cv::Mat() : pages.front();
}

CameraShot Shoot(IFrameSource& camera) {
    return {camera.GetCurrentFrame(), camera.CropRectangle(), camera.RequestedSize()};
}

// Stacking needs the document camera active and both shots present.
bool TwoCameraView(const FrameSnapshot& frames) {
    return frames.twoCameraView && frames.activeCamera == 0 && frames.document && frames.portrait;
}

}  // namespace

// Portrait frames compare their rows with the configured width. For example, a 1296 x 972 frame
// with settings of 2592 x 1944 is doubled, and 2 is returned. 1.0 is returned when the frame is
// left unchanged.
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

// The portrait camera is shot when it is active, or for the two-camera view when a document camera
// exists.
FrameSnapshot TakeFrames(const CameraSet& cameras) {
    FrameSnapshot frames;
    frames.activeCamera = cameras.activeCamera;
    frames.twoCameraView = cameras.twoCameraView;
    const bool needDocument = cameras.activeCamera == 0;
    const bool needPortrait =
        cameras.activeCamera == 1 || (cameras.twoCameraView && cameras.document != nullptr);
    if (cameras.document != nullptr) {
        // A document camera that is not needed still counts as present.
        frames.document = needDocument ? Shoot(*cameras.document) : CameraShot{};
    }
    if (cameras.portrait != nullptr && needPortrait) frames.portrait = Shoot(*cameras.portrait);
    return frames;
}

std::vector<cv::Mat> ProcessFrames(const SystemSettings& live, const FrameSnapshot& frames) {
    if (TwoCameraView(frames)) {
        std::vector<cv::Mat> pages = DocumentPages(live, *frames.document);
        const cv::Mat portrait = PortraitStripPage(live, *frames.portrait);
        // Without a portrait picture the document pages are kept as they
        // are rather than lost.
        if (portrait.empty()) return pages;
        for (cv::Mat& page : pages) {
            // Three-channel pages are stacked in colour, and any other page in grey.
            page = StackPages(page, portrait, page.channels() == 3 ? CV_8UC3 : CV_8UC1);
        }
        return pages;
    }
    if (frames.activeCamera == 0 && frames.document) return DocumentPages(live, *frames.document);
    if (frames.activeCamera == 1 && frames.portrait) return PortraitPages(live, *frames.portrait);
    return {};
}

// The cameras are read first and the frames processed afterwards.
std::vector<cv::Mat> GrabPages(const SystemSettings& live, const CameraSet& cameras) {
    return ProcessFrames(live, TakeFrames(cameras));
}

}  // namespace velmora
