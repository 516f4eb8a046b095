#pragma once

#include <opencv2/core.hpp>

namespace velmora {

// Where the paper is in a grey camera picture: the largest bright, evenly
// lit area, holes (print, photos) filled. 255 inside, the picture's size.
// The whole picture counts as paper when no such area covers at least a
// tenth of it, or when it covers nearly all of it (a page already cut
// out). Text regions outside the paper (the desk's grain, things lying on
// it) are not text.
cv::Mat PaperArea(const cv::Mat& grey);

// Whether the picture (grey or 3-channel colour) shows plain paper at its
// own resolution: enough small
// blocks, sampled evenly across it, whose pixels hardly vary. Print lies on
// paper, and even a page packed with text shows plain paper between its
// strokes, its lines and around it; random noise or a grain as fine as the
// pixels shows none (shrunk, as PaperArea looks, noise averages out to an
// even grey that passes for paper). The look costs a few thousand blocks
// whatever the picture's size.
bool ShowsPlainPaper(const cv::Mat& picture);

// How far the paper of PaperArea's mask is turned, in degrees (-45..45], in
// the sense of cv::getRotationMatrix2D: turning the picture by it puts the
// page's edges level. 0 when the mask is the whole picture.
double PaperSkew(const cv::Mat& paper);

}  // namespace velmora
