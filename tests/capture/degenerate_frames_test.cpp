/*
 * Feeds degenerate frames through every detector, crop, binarization, brightness, shadow and
 * watermark call. The frames are a single pixel, solid black or white, one channel, a three-row
 * strip and a 10000 × 10000 image. Each detection or crop must find nothing, and each page
 * operation must keep the frame's size.
 */
#include <gtest/gtest.h>

#include "capture/binarize.h"
#include "capture/document_detector.h"
#include "capture/image_process.h"
#include "capture/multi_document_detector.h"
#include "capture/watermark.h"

namespace velmora {
namespace {

struct Frame {
    const char* name;
    cv::Mat image;
};

// Every capture operation on frames a camera or a caller may hand over:
// no crash, detection answers "not found", page operations keep the size.
TEST(DegenerateFrames, PassThroughEveryOperation) {
    const Frame frames[] = {
        {"1x1", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(90))},
        {"1x1 grey", cv::Mat(1, 1, CV_8UC1, cv::Scalar(90))},
        {"black", cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0))},
        {"white", cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255))},
        {"one channel", cv::Mat(480, 640, CV_8UC1, cv::Scalar(128))},
        {"thin strip", cv::Mat(3, 2000, CV_8UC3, cv::Scalar::all(200))},
        {"10000 x 10000", cv::Mat(10000, 10000, CV_8UC1, cv::Scalar(255))},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(DetectDocument(f.image).found);
        EXPECT_FALSE(DeskewCrop(f.image, 20).has_value());
        EXPECT_FALSE(DeformationCrop(f.image, 10).has_value());
        EXPECT_TRUE(DetectDocuments(f.image).empty());
        EXPECT_TRUE(MultiDeskewCrop(f.image, 10).empty());

        // Binarization keeps the size, and speckle removal reports success even on one-pixel or
        // uniform input. Clearing the dark border only has to run without failing.
        cv::Mat bw = Binarize(f.image, 21, 301, 0.4);
        EXPECT_EQ(bw.size(), f.image.size());
        EXPECT_TRUE(RemoveSpeckles(bw, 5));
        ClearBorderDark(bw);
        EXPECT_EQ(CImageProcess::NormalizeBrightness(f.image, 240).size(), f.image.size());
        EXPECT_EQ(CImageProcess::RemoveShadow(f.image, 50).size(), f.image.size());

        cv::Mat stamped = f.image.clone();
        CWatermark mark;
        // The watermark setup has to succeed before drawing. Drawing then keeps both size and
        // type, one-channel frames included.
        ASSERT_TRUE(mark.SetWatermark("2024/03/05-07:08:09 样本", 50, 3, 64, 255));
        mark.DrawWatermark(stamped);
        EXPECT_EQ(stamped.size(), f.image.size());
        EXPECT_EQ(stamped.type(), f.image.type());
    }
}

}  // namespace
}  // namespace velmora
