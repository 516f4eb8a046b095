#pragma once

#include <array>
#include <optional>

#include <opencv2/core.hpp>

#include "capture/document_detector.h"

// A second look at the page after the edge-density rules, for the frames
// where their rectangle is plainly wrong: a page whose corner runs off the
// frame (the rules' smallest rectangle turns to the frame's edge and cuts
// the page diagonally), a page filling the frame, a rectangle that is mostly
// desk, or no page found on a frame that holds one. Deterministic geometry:
// the paper is told from the desk by its light, low-saturated colour, its
// outline is fitted with straight sides whose intersections may lie outside
// the frame, and every candidate is judged by the colour step across its
// sides.
namespace velmora::page_refinement {

using Corners = std::array<cv::Point2f, 4>;

// The share (0..1) of the in-frame length of the quadrilateral's sides
// along which the colour changes from one side to the other: 1 when every
// side runs on an edge between page and desk, near 0 for a rectangle drawn
// across the desk. nullopt when too little of it lies inside the frame to
// judge. `image` is the frame or a reduced copy, `corners` in its
// coordinates.
std::optional<double> SideSupport(const cv::Mat& image, const Corners& corners);

// The page's corners (in `image` coordinates) fitted to the largest patch of
// paper-coloured pixels; nullopt when the image shows no such patch.
std::optional<Corners> FitPaperQuad(const cv::Mat& image);

// True when a found quadrilateral can be a page: not a thin strip (a pen, a
// ruler), not a speck (a coin), not a saturated colour (a sticky note).
// `corners` in `image` coordinates.
bool IsPageShape(const cv::Mat& image, const Corners& corners);

// The rules' detection kept when it is plausible, otherwise the refined
// page (detection.refined set, corners filled, rectangle and outline
// derived from them, in frame coordinates), or not found when what the
// rules found cannot be a page. `reduced` is the reduced, median-filtered
// frame the rules looked at; `frameSize` the frame's size.
DocumentDetection Refine(const cv::Mat& reduced, cv::Size frameSize,
                         const DocumentDetection& rules);

}  // namespace velmora::page_refinement
