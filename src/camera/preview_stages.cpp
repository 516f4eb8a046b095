/*
 * The preview worker chains these stages for each frame. CropRect picks the kept region, and
 * RotateInto turns it into a matrix from TakePooledBuffer. ChooseDisplayReduction decides how much
 * smaller the display image may be. DrawOutline runs the document detectors on that display image,
 * draws what they find and returns it in frame pixels. The functions keep no state of their own;
 * the pools live with the caller.
 */
#include "camera/preview_stages.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "base/log.h"
#include "capture/multi_document_detector.h"

namespace velmora {

namespace {

// Draws a rotated rectangle's four edges in blue, 9 pixels wide on the
// frame (thinner in proportion on a reduced display).
void DrawRotatedRect(cv::Mat& image, const cv::RotatedRect& rect, int thickness) {
    cv::Point2f corners[4];
    rect.points(corners);
    for (int i = 0; i < 4; ++i) {
        // Corner i joins corner (i + 1) % 4, so the last edge closes back to the first corner;
        // Scalar(255, 0, 0) is blue because OpenCV images are in BGR order.
        cv::line(image, corners[i], corners[(i + 1) % 4], cv::Scalar(255, 0, 0), thickness,
                 cv::LINE_8);
    }
}

// Only the centre and size are scaled, since a uniform scale leaves the angle unchanged: with
// factor 2, centre (100, 50) and size 40x20 become (200, 100) and 80x40.
cv::RotatedRect Scaled(const cv::RotatedRect& rect, double factor) {
    const float f = static_cast<float>(factor);
    return {rect.center * f, cv::Size2f(rect.size.width * f, rect.size.height * f), rect.angle};
}

}  // namespace

cv::Mat TakePooledBuffer(std::vector<cv::Mat>& pool, cv::Size size, int type) {
    constexpr size_t kPoolSize = 3;
    for (cv::Mat& buffer : pool) {
        // An atomic read of the reference count: 1 means only the pool.
        if (buffer.u && buffer.size() == size && buffer.type() == type &&
            CV_XADD(&buffer.u->refcount, 0) == 1) {
            return buffer;
        }
    }
    cv::Mat fresh(size, type);
    // The pool grows to three matrices at most.
    if (pool.size() < kPoolSize) {
        pool.push_back(fresh);
    } else {
        // Sizes changed (new margins or rotation): replace a free buffer.
        for (cv::Mat& buffer : pool) {
            if (buffer.u && CV_XADD(&buffer.u->refcount, 0) == 1) {
                buffer = fresh;
                break;
            }
        }
    }
    return fresh;
}

// Adding 0.5 before truncating rounds halves up: 5 gives trunc(1.75) = 1, so 4; 6 gives trunc(2.0)
// = 2, so 8.
int RoundMargin(int value) { return static_cast<int>(std::trunc(value * 0.25 + 0.5)) * 4; }

cv::Rect CropRect(cv::Size frame, const CropMargins& margins) {
    const cv::Rect whole(0, 0, frame.width, frame.height);
    // A negative margin means the margins are unset, so the whole frame is kept.
    if (margins.left < 0 || margins.top < 0 || margins.right < 0 || margins.bottom < 0)
        return whole;
    // A 640x480 frame with margins 8, 4, 8, 4 gives the rectangle at (8, 4) of 624x472.
    const cv::Rect cut(margins.left, margins.top, frame.width - margins.right - margins.left,
                       frame.height - margins.bottom - margins.top);
    if (cut.width <= 0 || cut.height <= 0) return whole;
    // The intersection with the frame keeps the result inside the picture.
    return cut & whole;
}

cv::Mat RotateCopy(const cv::Mat& region, int rotation) {
    cv::Mat turned;
    RotateInto(region, rotation, turned);
    return turned;
}

void RotateInto(const cv::Mat& region, int rotation, cv::Mat& target) {
    // Any angle other than 90, 180 or 270, including 0, is copied unturned.
    switch (rotation) {
        case 90:
            cv::rotate(region, target, cv::ROTATE_90_CLOCKWISE);
            break;
        case 180:
            cv::rotate(region, target, cv::ROTATE_180);
            break;
        case 270:
            cv::rotate(region, target, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        default:
            region.copyTo(target);
            break;
    }
}

std::vector<cv::RotatedRect> DrawOutline(cv::Mat& display, bool multi) {
    // Default detector settings on a display the size of the frame.
    return DrawOutline(display, multi, DetectorParams{}, 1);
}

std::vector<cv::RotatedRect> DrawOutline(cv::Mat& display, bool multi, const DetectorParams& params,
                                         int reduction) {
    reduction = std::max(1, reduction);
    // The detectors reduce the frame to params.scale of its size; a display
    // already reduced needs that much less.
    DetectorParams onDisplay = params;
    // A scale of 0.2 on a display reduced by 4 becomes 0.8, which is the same detail as 0.2 of the
    // whole frame. Larger products are capped at 1, since a detector cannot enlarge the picture.
    onDisplay.scale = std::min(1.0, params.scale * reduction);
    std::vector<cv::RotatedRect> rects;  // display pixels
    try {
        if (multi) {
            rects = DetectDocuments(display, onDisplay);
        } else {
            DocumentDetection detection = DetectDocument(display, onDisplay);
            if (detection.found) rects.push_back(detection.rect);
        }
    } catch (const cv::Exception& exception) {
        LogDiagnostic(std::string("outline detection failed: ") + exception.what());
        rects.clear();
    }
    if (rects.empty()) {
        // Nothing found: outline the whole picture, so the operator sees the
        // capture will keep the whole frame.
        rects.emplace_back(
            cv::Point2f(display.cols / 2.0f, display.rows / 2.0f),
            cv::Size2f(static_cast<float>(display.cols), static_cast<float>(display.rows)), 0.0f);
    }
    // 9 pixels at reduction 1, lround(4.5) = 5 at 2, lround(2.25) = 2 at 4, and never below 1.
    const int thickness = std::max(1, static_cast<int>(std::lround(9.0 / reduction)));
    for (cv::RotatedRect& rect : rects) {
        DrawRotatedRect(display, rect, thickness);
        // The rectangle is drawn in display pixels first and only then scaled back to frame pixels
        // for the caller.
        if (reduction > 1) rect = Scaled(rect, reduction);
    }
    return rects;
}

int ChooseDisplayReduction(cv::Size frame, cv::Size limit, bool outline) {
    // With no viewer size set, the frame is never reduced.
    if (limit.width <= 0 || limit.height <= 0) return 1;
    const int largest = outline ? 4 : 8;
    // This tries the largest factor first and halves it. Sizes round up, so odd dimensions are not
    // undercounted. A 1920x1080 frame for an 800x450 viewer fails at 4 (480x270) and succeeds at 2
    // (960x540).
    for (int d = largest; d > 1; d /= 2) {
        const cv::Size reduced((frame.width + d - 1) / d, (frame.height + d - 1) / d);
        if (reduced.width >= limit.width && reduced.height >= limit.height) return d;
    }
    return 1;
}

}  // namespace velmora
