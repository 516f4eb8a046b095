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
    const double maxX = image.cols - 1;
    const double maxY = image.rows - 1;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        cv::Mat mapX(bandRows, size.width, CV_32FC1);
        cv::Mat mapY(bandRows, size.width, CV_32FC1);
        cv::Mat insideX, insideY, inside, outside;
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
            // Outside unless 0 <= x <= maxX and 0 <= y <= maxY, tested a
            // band at a time with OpenCV's vector code.
            cv::inRange(bandX, 0.0, maxX, insideX);
            cv::inRange(bandY, 0.0, maxY, insideY);
            cv::bitwise_and(insideX, insideY, inside);
            cv::bitwise_not(inside, outside);
            target.setTo(cv::Scalar::all(255), outside);
        }
    });
    return out;
}

}  // namespace velmora
