#pragma once

#include <functional>

#include <opencv2/core.hpp>

namespace velmora {

// Fills the source positions (x in `mapX`, y in `mapY`) of the `cols`
// pixels of output row `row`.
using RowSourceFn = std::function<void(int row, float* mapX, float* mapY)>;

// cv::remap(image, out, mapX, mapY, INTER_LINEAR, BORDER_CONSTANT, 0) for an
// output of `size` whose float maps `rowSource` gives row by row, and with
// `whiteOutside` every pixel whose source lies outside the image then set
// to 255 (paper). The same pixels as building both maps whole first, but
// the maps are made and used a band of rows at a time, so a page-sized cut
// never writes and reads back two more page-sized float images.
cv::Mat RemapByRows(const cv::Mat& image, cv::Size size, const RowSourceFn& rowSource,
                    bool whiteOutside);

}  // namespace velmora
