#pragma once

#include <opencv2/core.hpp>

namespace velmora {

// Renders the part `region` of the picture scaled by `scale` into `target`
// (8-bit BGRA, the byte order of a 32-bit RGB QImage; written in place when
// it already has the region's size and type, so it can wrap a QImage's
// pixels). The region is given in pixels of the scaled picture.
//
// Reductions average: a power-of-two box reduction of just the needed part
// first, then a bilinear step of at most 2:1, so text stays legible at fit
// scale without touching every source pixel twice. The fitted picture is
// resized straight into the target. Integer enlargements
// repeat pixels in whole blocks aligned to the picture (sharp pixels for
// inspecting focus); other enlargements are bilinear. The source is read,
// never copied whole. Accepts 8-bit pictures of 1, 3 or 4 channels.
// Returns false for an empty or unsupported picture or region.
//
// `buffers` holds the intermediate images between calls: a canvas renders
// every frame at the same size, and reusing them saves page faults.
struct RenderBuffers {
    cv::Mat reduced;  // the part as BGRA before the last resize
    cv::Mat scaled;   // the resized part when only some of it is shown
    cv::Mat padded;   // the box-reduced part
};
bool RenderScaled(const cv::Mat& source, double scale, const cv::Rect& region, cv::Mat& target,
                  RenderBuffers& buffers);

}  // namespace velmora
