#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// Parameters of the page detectors. Every capture uses the defaults; the
// fields have names so that a call cannot swap two of them unnoticed.
struct DetectorParams {
    int medianK = 9;          // median filter aperture on the reduced copy
    int sobelK = 3;           // Sobel aperture
    double k = 8.0;           // edge threshold: mean gradient times k
    double scale = 0.2;       // size of the reduced copy the search runs on
    double areaRatio = 0.03;  // several documents: the smallest, as a share of the frame
    // Look again where the edge-density rules give a plainly wrong page (a
    // corner cut by the frame, a page filling it, mostly desk, nothing) and
    // refuse what cannot be a page. false: the rules alone.
    bool refine = true;
};

// The parameters with the edge-density rules alone, as a site that keeps
// them (IMAGE/RefineDetection=FALSE) runs.
inline DetectorParams RulesOnly() {
    DetectorParams params;
    params.refine = false;
    return params;
}

// Result of the single-page detector. Rectangle and outline are in full-frame
// coordinates; the rectangle's angle follows the convention the crops were
// written for: degrees in [-90, 0).
struct DocumentDetection {
    bool found = false;
    cv::RotatedRect rect;
    std::vector<cv::Point> outline;
    // Set when the refinement replaced the rules' rectangle: the page's four
    // corners (clockwise from the top-left on screen), which may lie
    // outside the frame when the page runs off it; `rect` then encloses them.
    bool refined = false;
    std::vector<cv::Point2f> corners;
};

// The found page as a polygon in frame coordinates: the refined corners, or
// the rectangle's four corners.
std::vector<cv::Point2f> PageCorners(const DocumentDetection& detection);

// Finds the page's outline and its smallest enclosing rotated rectangle on a
// reduced copy (params.scale, never below 0.2) of the frame. An empty frame,
// or no page, gives found = false; it is never an error.
DocumentDetection DetectDocument(const cv::Mat& frame, const DetectorParams& params = {});

// The edge-density rules alone, whatever params.refine says.
DocumentDetection DetectDocumentByRules(const cv::Mat& frame, const DetectorParams& params = {});

// The detected page, cut out of the full-resolution frame, turned upright and
// trimmed by `margin` pixels on every side. nullopt when no page was found.
std::optional<cv::Mat> DeskewCrop(const cv::Mat& frame, int margin,
                                  const DetectorParams& params = {});

// DeskewCrop for a detection already made: empty when it found no page or
// its rectangle holds no whole pixel.
cv::Mat CropDetectedPage(const cv::Mat& frame, const DocumentDetection& detection, int margin);

// Like DeskewCrop for pages that are not flat: an affine mapping from an
// upright rectangle to four points of the outline, sampled from the frame.
std::optional<cv::Mat> DeformationCrop(const cv::Mat& frame, int margin,
                                       const DetectorParams& params = {});

// The rectangle's content turned upright, white where it leaves the image.
// Empty when the rectangle has no whole pixel of width or height.
cv::Mat ExtractRotatedRect(const cv::Mat& image, const cv::RotatedRect& rect);

// The page cut out for `rect` with `margin` pixels trimmed from every side,
// unless the rectangle covers less than 8% of the frame (kept whole) or the
// page is not larger than twice the margin (kept untrimmed).
cv::Mat TrimDetectedPage(const cv::Mat& frame, const cv::Mat& warped, const cv::RotatedRect& rect,
                         int margin);

}  // namespace velmora
