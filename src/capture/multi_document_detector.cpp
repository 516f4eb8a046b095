#include "capture/multi_document_detector.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "capture/document_detector.h"
#include "capture/page_refinement.h"
#include "capture/page_segmentation.h"
#include "capture/rotated_rect_convention.h"

namespace velmora {

namespace seg = page_segmentation;

namespace {

// True when the two regions' boxes overlap by at least half of either box:
// a card lying on a page belongs to the page.
bool ShouldMerge(const cv::Rect& a, const cv::Rect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (left > right || top > bottom) return false;
    const double overlap = static_cast<double>(right - left) * (bottom - top);
    const double areaA = static_cast<double>(a.width) * a.height;
    const double areaB = static_cast<double>(b.width) * b.height;
    return (areaA > 0 && overlap / areaA >= 0.5) || (areaB > 0 && overlap / areaB >= 0.5);
}

void MergeOverlapping(std::vector<seg::Contour>& regions) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < regions.size() && !merged; ++i) {
            for (size_t j = i + 1; j < regions.size(); ++j) {
                if (ShouldMerge(cv::boundingRect(regions[i]), cv::boundingRect(regions[j]))) {
                    regions[i].insert(regions[i].end(), regions[j].begin(), regions[j].end());
                    regions.erase(regions.begin() + static_cast<long>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
}

}  // namespace

std::vector<cv::RotatedRect> DetectDocuments(const cv::Mat& frame, const DetectorParams& params) {
    std::vector<cv::RotatedRect> rects;
    if (frame.empty()) return rects;
    try {
        // Cards are small, so this detector may work on a smaller copy.
        const double s = std::max(params.scale, 0.1);
        const cv::Mat edges = seg::EdgeMask(frame, params.medianK, params.sobelK, s, params.k);
        if (edges.empty()) return rects;
        const seg::ContourClasses classes = seg::ClassifyContours(
            edges, params.areaRatio * static_cast<double>(edges.rows) * edges.cols);

        // No anchors and no joins: separate documents stay separate.
        cv::Mat mask = cv::Mat::zeros(edges.size(), CV_8UC1);
        seg::FillRegionsAndLines(mask, classes, nullptr);
        seg::EraseThinCorners(mask, classes);

        std::vector<seg::Contour> regions;
        cv::findContours(mask, regions, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        MergeOverlapping(regions);
        // With the refinement, a region that cannot be a document (a pen, a
        // ruler, a coin, a sticky note) is left out, as the single-page
        // detector leaves it out; judged on a colour copy of the edge mask's
        // size.
        cv::Mat colour;
        if (params.refine) cv::resize(frame, colour, edges.size(), 0, 0, cv::INTER_AREA);
        for (const seg::Contour& region : regions) {
            const cv::RotatedRect r = LegacyMinAreaRect(region);
            if (!colour.empty()) {
                cv::Point2f p[4];
                r.points(p);
                const page_refinement::Corners corners = {p[0], p[1], p[2], p[3]};
                if (!page_refinement::IsPageShape(colour, corners)) continue;
            }
            const float width = static_cast<float>((r.size.width - params.sobelK) / s);
            const float height = static_cast<float>((r.size.height - params.sobelK) / s);
            // A region thinner than the Sobel aperture has no page in it.
            if (!(width > 0 && height > 0)) continue;
            rects.emplace_back(
                cv::Point2f(static_cast<float>(r.center.x / s), static_cast<float>(r.center.y / s)),
                cv::Size2f(width, height), r.angle);
        }
    } catch (const cv::Exception&) {
        return {};
    }
    return rects;
}

std::vector<cv::Mat> MultiDeskewCrop(const cv::Mat& frame, int margin,
                                     const DetectorParams& params) {
    std::vector<cv::Mat> pages;
    for (const cv::RotatedRect& r : DetectDocuments(frame, params)) {
        const cv::Mat warped = ExtractRotatedRect(frame, r);
        if (warped.empty()) continue;
        pages.push_back(TrimDetectedPage(frame, warped, r, margin));
    }
    return pages;
}

}  // namespace velmora
