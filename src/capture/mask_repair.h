#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Repairs of the page mask for pages that touch the edges of the reduced
// frame: a page cut by the frame shows up as edge lines or corner pieces
// rather than one closed outline.
namespace velmora::mask_repair {

using Contour = std::vector<cv::Point>;

// Joins two or more lines that run from frame edge to frame edge: fills them
// and links their ends pairwise (tops and bottoms of frame-height lines when
// `frameHeight`, leftmost and rightmost points of frame-width lines
// otherwise). False, drawing nothing, for an empty mask or fewer than two.
bool CloseLinePair(cv::Mat& mask, const std::vector<Contour>& lines, bool frameHeight);

// Closes the region between a single edge-to-edge line and the frame edge
// farther from it. False when the line is not edge to edge or lies within
// 2% of the frame size of an edge.
bool CloseSingleLine(cv::Mat& mask, const Contour& line);

// Closes a piece touching one frame corner into a polygon with that corner
// and fills it with 255 (`fill`) or erases it to 0.
void CompleteCorner(cv::Mat& mask, const Contour& piece, bool fill);

}  // namespace velmora::mask_repair
