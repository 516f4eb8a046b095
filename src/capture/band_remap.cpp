#include "capture/band_remap.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

// Rows per band: the two float maps of a band of a page-wide output stay
// within a core's second-level cache.
int BandRows(int cols) { return std::max(1, (256 * 1024) / (8 * std::max(cols, 1))); }

}  // namespace

cv::Mat RemapByRows(const cv::Mat& image, cv::Size size, const RowSourceFn& rowSource,
                    bool whiteOutside) {
    cv::Mat out(size, image.type());
    const int bandRows = BandRows(size.width);
    const int bands = (size.height + bandRows - 1) / bandRows;
    const float maxX = static_cast<float>(image.cols - 1);
    const float maxY = static_cast<float>(image.rows - 1);
    const size_t elem = out.elemSize();
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        cv::Mat mapX(bandRows, size.width, CV_32FC1);
        cv::Mat mapY(bandRows, size.width, CV_32FC1);
        for (int band = range.start; band < range.end; ++band) {
            const int first = band * bandRows;
            const int rows = std::min(bandRows, size.height - first);
            for (int r = 0; r < rows; ++r)
                rowSource(first + r, mapX.ptr<float>(r), mapY.ptr<float>(r));
            const cv::Mat bandX = mapX.rowRange(0, rows);
            const cv::Mat bandY = mapY.rowRange(0, rows);
            cv::Mat target = out.rowRange(first, first + rows);
            // Each output pixel depends on its own map entries only, so a
            // band of the maps gives the band of the whole remap.
            cv::remap(image, target, bandX, bandY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar::all(0));
            if (!whiteOutside) continue;
            for (int r = 0; r < rows; ++r) {
                const float* mx = bandX.ptr<float>(r);
                const float* my = bandY.ptr<float>(r);
                uchar* o = target.ptr<uchar>(r);
                for (int j = 0; j < size.width; ++j) {
                    if (mx[j] < 0 || mx[j] > maxX || my[j] < 0 || my[j] > maxY) {
                        std::fill(o + j * elem, o + (j + 1) * elem, uchar(255));
                    }
                }
            }
        }
    });
    return out;
}

}  // namespace velmora
