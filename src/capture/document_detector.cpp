#include "capture/document_detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "capture/affine_fit.h"
#include "capture/band_remap.h"
#include "capture/page_refinement.h"
#include "capture/page_segmentation.h"
#include "capture/rotated_rect_convention.h"

namespace velmora {

namespace seg = page_segmentation;

namespace {

// Narrower copies than this are too coarse for the refinement's edges.
constexpr int kSmallestSecondLook = 240;

// Margin trim that keeps the page when it is too small to lose the margin.
cv::Mat TrimMargin(const cv::Mat& warped, int margin) {
    if (margin <= 0 || warped.cols <= 2 * margin || warped.rows <= 2 * margin) return warped;
    return warped(cv::Rect(margin, margin, warped.cols - 2 * margin, warped.rows - 2 * margin))
        .clone();
}

}  // namespace

cv::Mat TrimDetectedPage(const cv::Mat& frame, const cv::Mat& warped, const cv::RotatedRect& rect,
                         int margin) {
    const float share = rect.size.width * rect.size.height / static_cast<float>(frame.cols) /
                        static_cast<float>(frame.rows);
    // Small documents (cards) keep every pixel: their margin would be a
    // large part of them.
    if (share < 0.08f) return warped;
    return TrimMargin(warped, margin);
}

std::vector<cv::Point2f> PageCorners(const DocumentDetection& detection) {
    if (!detection.found) return {};
    if (detection.refined && detection.corners.size() == 4) return detection.corners;
    cv::Point2f points[4];
    detection.rect.points(points);
    return {points, points + 4};
}

namespace {

// The rules; `reduced` receives the reduced, filtered frame they looked at.
DocumentDetection DetectByRules(const cv::Mat& frame, const DetectorParams& params,
                                cv::Mat* reduced);

}  // namespace

DocumentDetection DetectDocument(const cv::Mat& frame, const DetectorParams& params) {
    if (!params.refine) return DetectByRules(frame, params, nullptr);
    cv::Mat reduced;
    const DocumentDetection rules = DetectByRules(frame, params, &reduced);
    if (reduced.empty()) return rules;
    // A frame already reduced (smart shooting's look at 518 x 389) leaves
    // the rules a copy too small to place edges on; the second look takes
    // the frame itself, which costs no more there.
    if (reduced.cols < kSmallestSecondLook && frame.cols >= kSmallestSecondLook &&
        frame.cols <= 2 * kSmallestSecondLook) {
        try {
            cv::Mat filtered;
            cv::medianBlur(frame, filtered, 5);
            return page_refinement::Refine(filtered, frame.size(), rules);
        } catch (const cv::Exception&) {
            return rules;
        }
    }
    return page_refinement::Refine(reduced, frame.size(), rules);
}

DocumentDetection DetectDocumentByRules(const cv::Mat& frame, const DetectorParams& params) {
    return DetectByRules(frame, params, nullptr);
}

namespace {

DocumentDetection DetectByRules(const cv::Mat& frame, const DetectorParams& params,
                                cv::Mat* reduced) {
    DocumentDetection result;
    if (frame.empty()) return result;
    try {
        const double s = std::max(params.scale, 0.2);
        const cv::Mat edges =
            seg::EdgeMask(frame, params.medianK, params.sobelK, s, params.k, reduced);
        if (edges.empty()) return result;
        const int rows = edges.rows, cols = edges.cols;
        const seg::ContourClasses classes =
            seg::ClassifyContours(edges, 0.035 * static_cast<double>(rows) * cols);

        cv::Mat mask = cv::Mat::zeros(edges.size(), CV_8UC1);
        std::vector<cv::Point> anchors;
        seg::FillRegionsAndLines(mask, classes, &anchors);
        // One page: whatever pieces were found are joined into one region.
        for (size_t i = 1; i < anchors.size(); ++i) {
            cv::line(mask, anchors[i - 1], anchors[i], cv::Scalar(255), 3, cv::LINE_8);
        }
        seg::EraseThinCorners(mask, classes);

        std::vector<seg::Contour> outlines;
        cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        if (outlines.empty()) return result;
        std::vector<cv::Point> points;
        for (const seg::Contour& outline : outlines)
            points.insert(points.end(), outline.begin(), outline.end());

        const cv::RotatedRect r = LegacyMinAreaRect(points);
        // The Sobel aperture widens the edge band by its size; take it off.
        const float width = static_cast<float>((r.size.width - params.sobelK) / s);
        const float height = static_cast<float>((r.size.height - params.sobelK) / s);
        if (!(width > 0 && height > 0)) return result;
        result.rect = cv::RotatedRect(
            cv::Point2f(static_cast<float>(r.center.x / s), static_cast<float>(r.center.y / s)),
            cv::Size2f(width, height), r.angle);
        result.outline.reserve(points.size());
        for (const cv::Point& p : points) {
            result.outline.emplace_back(static_cast<int>(p.x / s), static_cast<int>(p.y / s));
        }
        result.found = true;
    } catch (const cv::Exception&) {
        return DocumentDetection{};
    }
    return result;
}

}  // namespace

cv::Mat ExtractRotatedRect(const cv::Mat& image, const cv::RotatedRect& rect) {
    if (image.empty()) return {};
    double theta = rect.angle;
    int rows = 0, cols = 0;
    // A rectangle turned by more than 45 degrees is a page lying on its
    // side in the legacy convention: turn it the short way and exchange the
    // output's width and height, so the page is not put on its side.
    if (std::fabs(rect.angle) > 45.0f) {
        theta = rect.angle > 45.0f ? rect.angle - 90.0 : rect.angle + 90.0;
        rows = static_cast<int>(rect.size.width);
        cols = static_cast<int>(rect.size.height);
    } else {
        rows = static_cast<int>(rect.size.height);
        cols = static_cast<int>(rect.size.width);
    }
    if (rows <= 0 || cols <= 0) return {};
    try {
        theta = theta * 3.14159 / 180.0;
        const double c = std::cos(theta), sn = std::sin(theta);
        const double cx = rect.center.x, cy = rect.center.y;
        const double halfCols = cols / 2.0, halfRows = rows / 2.0;
        // Source of output (j, i): (cx + dx c - dy s, cy + dx s + dy c) with
        // dx = j - cols/2, dy = i - rows/2. The column terms are the same
        // for every row, so they are computed once, in the same order.
        std::vector<double> columnX(static_cast<size_t>(cols)), columnY(static_cast<size_t>(cols));
        for (int j = 0; j < cols; ++j) {
            const double dx = j - halfCols;
            columnX[static_cast<size_t>(j)] = cx + dx * c;
            columnY[static_cast<size_t>(j)] = cy + dx * sn;
        }
        const RowSourceFn rowSource = [&](int i, float* mx, float* my) {
            const double dy = i - halfRows;
            const double rowX = dy * sn, rowY = dy * c;
            for (int j = 0; j < cols; ++j) {
                mx[j] = static_cast<float>(columnX[static_cast<size_t>(j)] - rowX);
                my[j] = static_cast<float>(columnY[static_cast<size_t>(j)] + rowY);
            }
        };
        // Whatever lies outside the image is white, like paper.
        return RemapByRows(image, cv::Size(cols, rows), rowSource, true);
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat CropDetectedPage(const cv::Mat& frame, const DocumentDetection& detection, int margin) {
    if (!detection.found) return {};
    const cv::Mat warped = ExtractRotatedRect(frame, detection.rect);
    if (warped.empty()) return {};
    return TrimDetectedPage(frame, warped, detection.rect, margin);
}

std::optional<cv::Mat> DeskewCrop(const cv::Mat& frame, int margin, const DetectorParams& params) {
    cv::Mat page = CropDetectedPage(frame, DetectDocument(frame, params), margin);
    if (page.empty()) return std::nullopt;
    return page;
}

std::optional<cv::Mat> DeformationCrop(const cv::Mat& frame, int margin,
                                       const DetectorParams& params) {
    const DocumentDetection detection = DetectDocument(frame, params);
    if (!detection.found || detection.outline.empty()) return std::nullopt;
    cv::RotatedRect r = detection.rect;
    if (std::fabs(r.angle) > 45.0f) {
        r.angle += 90.0f;
        std::swap(r.size.width, r.size.height);
    }
    const double w = r.size.width, h = r.size.height;
    const double cx = r.center.x, cy = r.center.y;
    const double a = r.angle * 3.141592653589793 / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const cv::Point2d ideal[4] = {{cx - w / 2, cy - h / 2},
                                  {cx + w / 2, cy - h / 2},
                                  {cx + w / 2, cy + h / 2},
                                  {cx - w / 2, cy + h / 2}};

    // Each turned corner snaps to the nearest outline point; the city-block
    // distance, never smaller than the Euclidean one, skips far points early.
    std::array<cv::Point2d, 4> snapped;
    for (int c = 0; c < 4; ++c) {
        const double x = cx + (ideal[c].x - cx) * ca - (ideal[c].y - cy) * sa;
        const double y = cy + (ideal[c].x - cx) * sa + (ideal[c].y - cy) * ca;
        double best = 1e11;
        cv::Point bestPoint = detection.outline.front();
        for (const cv::Point& p : detection.outline) {
            const double dx = p.x - x, dy = p.y - y;
            if (std::fabs(dx) + std::fabs(dy) > best) continue;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
                best = d;
                bestPoint = p;
            }
        }
        snapped[c] = bestPoint;
    }
    const std::array<cv::Point2d, 4> target = {cv::Point2d(0, 0), cv::Point2d(w, 0),
                                               cv::Point2d(w, h), cv::Point2d(0, h)};
    const std::optional<cv::Matx23d> fit = FitAffine(target, snapped);
    if (!fit) return std::nullopt;
    const cv::Matx23d& m = *fit;

    int e = margin < 0 ? 5 : margin;
    if (2.0 * e > h || 2.0 * e > w) e = 0;
    const int rows = static_cast<int>(h - 2 * e), cols = static_cast<int>(w - 2 * e);
    if (rows <= 0 || cols <= 0) return std::nullopt;
    try {
        // m (u, v, 1) with u = e + j, v = e + i; the column products are the
        // same for every row and are computed once, in the same order.
        std::vector<double> columnX(static_cast<size_t>(cols)), columnY(static_cast<size_t>(cols));
        for (int j = 0; j < cols; ++j) {
            const double u = e + j;
            columnX[static_cast<size_t>(j)] = m(0, 0) * u;
            columnY[static_cast<size_t>(j)] = m(1, 0) * u;
        }
        const RowSourceFn rowSource = [&](int i, float* mx, float* my) {
            const double v = e + i;
            const double rowX = m(0, 1) * v, rowY = m(1, 1) * v;
            for (int j = 0; j < cols; ++j) {
                mx[j] = static_cast<float>(columnX[static_cast<size_t>(j)] + rowX + m(0, 2));
                my[j] = static_cast<float>(columnY[static_cast<size_t>(j)] + rowY + m(1, 2));
            }
        };
        return RemapByRows(frame, cv::Size(cols, rows), rowSource, false);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora
