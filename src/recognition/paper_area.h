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

// How far the paper of PaperArea's mask is turned, in degrees (-45..45], in
// the sense of cv::getRotationMatrix2D: turning the picture by it puts the
// page's edges level. 0 when the mask is the whole picture.
double PaperSkew(const cv::Mat& paper);

}  // namespace velmora
