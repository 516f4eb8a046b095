#include "batch/frame_inspection.h"

#include <vector>

#include <opencv2/imgproc.hpp>

#include "capture/document_detector.h"
#include "capture/reduce.h"

namespace velmora {

namespace {

// A document smaller than this share of the frame is a card at the edge
// or noise, not a page laid down to be taken.
constexpr double kMinDocumentShare = 0.04;
// A channel difference above this is a change, not sensor noise or the
// camera's exposure breathing.
constexpr double kChangeThreshold = 50.0;
// Changes enclosing up to this share of the frame (a hand's shadow, a
// finger at the edge) still count as the same scene.
constexpr double kMaxChangedShare = 0.05;

}  // namespace

cv::Mat ReduceForInspection(const cv::Mat& frame) {
    if (frame.empty()) return {};
    try {
        return ReduceBy(frame, kInspectionScale);
    } catch (const cv::Exception&) {
        return {};
    }
}

bool HasDocument(const cv::Mat& reduced, const DetectorParams& params) {
    if (reduced.empty()) return false;
    // The preview outline's detector with its default parameters (median 9,
    // Sobel 3, scale 0.2, edge factor 8).
    const DocumentDetection detection = DetectDocument(reduced, params);
    if (!detection.found) return false;
    const double area = static_cast<double>(detection.rect.size.width) * detection.rect.size.height;
    return area / (static_cast<double>(reduced.rows) * reduced.cols) > kMinDocumentShare;
}

bool IsSimilarFrame(const cv::Mat& p, const cv::Mat& q) {
    if (p.empty() || q.empty() || p.channels() != q.channels() || p.rows != q.rows ||
        p.cols != q.cols || p.depth() != q.depth()) {
        return false;
    }
    try {
        cv::Mat mask = cv::Mat::zeros(p.rows, p.cols, CV_8UC1);
        std::vector<cv::Mat> planesP, planesQ;
        cv::split(p, planesP);
        cv::split(q, planesQ);
        cv::Mat a, b, difference;
        for (size_t c = 0; c < planesP.size(); ++c) {
            planesP[c].convertTo(a, CV_32F);
            planesQ[c].convertTo(b, CV_32F);
            cv::absdiff(a, b, difference);
            cv::threshold(difference, difference, kChangeThreshold, 255, cv::THRESH_BINARY);
            mask.setTo(255, difference > 0);
        }
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        double changed = 0;
        for (const std::vector<cv::Point>& contour : contours) changed += cv::contourArea(contour);
        return changed <= kMaxChangedShare * static_cast<double>(p.rows) * p.cols;
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace velmora
