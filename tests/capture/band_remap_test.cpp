/*
 * Checks that RemapByRows, which gets its sampling maps from a callback one row at a time, gives
 * the same pixels as one cv::remap with linear interpolation over whole maps. It covers one- and
 * three-channel images, three output sizes and both outside fills. With white set, each pixel
 * whose source coordinate lies outside [0, cols-1] × [0, rows-1] is expected to be 255, including
 * those a black border would only partly darken.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/band_remap.h"

namespace velmora {
namespace {

// A turned and scaled sampling that reaches past every edge of the source,
// so interpolated, border-blended and outside pixels all occur.
void TurnedSource(int row, int cols, float* mx, float* my) {
    // Turns by 0.3 rad at scale 1.1 and shifts by (-40, -25). The fractions 0.37 and 0.61 keep
    // samples between pixels, so row 0, column 0 reads (-39.63, -24.39), which is outside the
    // source.
    const double a = 0.3, c = std::cos(a), s = std::sin(a);
    for (int j = 0; j < cols; ++j) {
        mx[j] = static_cast<float>(-40.0 + j * 1.1 * c - row * 1.1 * s + 0.37);
        my[j] = static_cast<float>(-25.0 + j * 1.1 * s + row * 1.1 * c + 0.61);
    }
}

TEST(RemapByRows, SamePixelsAsOneRemapOverWholeMaps) {
    for (int type : {CV_8UC1, CV_8UC3}) {
        cv::Mat image(301, 407, type);
        cv::randu(image, 0, 256);
        // Wide enough for several bands, with a last band of a few rows.
        for (const cv::Size size : {cv::Size(1500, 97), cv::Size(390, 333), cv::Size(1, 5)}) {
            for (bool white : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(type) + " size " +
                             std::to_string(size.width) + "x" + std::to_string(size.height) +
                             (white ? " white" : " black"));
                cv::Mat mapX(size, CV_32FC1), mapY(size, CV_32FC1);
                for (int r = 0; r < size.height; ++r) {
                    TurnedSource(r, size.width, mapX.ptr<float>(r), mapY.ptr<float>(r));
                }
                cv::Mat expected;
                cv::remap(image, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                          cv::Scalar::all(0));
                if (white) {
                    const cv::Mat outside =
                        (mapX < 0) | (mapX > image.cols - 1) | (mapY < 0) | (mapY > image.rows - 1);
                    expected.setTo(cv::Scalar::all(255), outside);
                }
                const cv::Mat ours = RemapByRows(
                    image, size,
                    [&](int row, float* mx, float* my) { TurnedSource(row, size.width, mx, my); },
                    white);
                ASSERT_EQ(ours.type(), expected.type());
                ASSERT_EQ(ours.size(), expected.size());
                // A maximum difference of zero means the banded result must match bit for bit.
                EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0);
            }
        }
    }
}

}  // namespace
}  // namespace velmora
