/*
 * Tests the preview path in pieces without a real camera: conversion of YUYV and MJPG bytes to
 * BGR, whole and reduced; the still frame that decodes on first read; the choice of display
 * reduction; and CPreviewWorker pulling frames from an IGrabData source. CFixedFrame hands out the
 * same stored bytes on every GetFrame, so each ProcessOnce works on a known picture and its
 * results can be checked against the same crop, rotate or resize done by hand with OpenCV. Lossy
 * paths (4:2:2 chroma, JPEG, area resizing) are checked by mean difference per channel value,
 * lossless ones with NORM_INF equal to zero.
 */
#include "camera/preview_worker.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/frame_conversion.h"
#include "camera/preview_stages.h"
#include "camera/still_frame.h"
#include "camera/virtual_camera.h"

namespace velmora {
namespace {

// A smooth picture whose blue follows x and green follows y (both wrapping every 256 pixels) with
// red fixed at 128; the blur softens edges so that JPEG and chroma sharing lose little and the
// tolerances can stay small.
cv::Mat Gradient(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 256, y % 256, 128);
    }
    cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
    return image;
}

TEST(PreviewConversion, YuyvAndMjpgBecomeTheSameBgrPicture) {
    const cv::Mat picture = Gradient(64, 48);
    std::vector<uint8_t> yuyv;
    BgrToYuyv(picture, yuyv);
    cv::Mat bgr;
    // The format carries pixel format, width and height; YUYV has two bytes per pixel, so 64 x 48
    // needs 6144 bytes.
    ASSERT_TRUE(ConvertToBgr(yuyv, {PixelFormat::Yuyv, 64, 48}, bgr));
    ASSERT_EQ(bgr.size(), picture.size());
    // 4:2:2 chroma and rounding: close, not equal.
    EXPECT_LT(cv::norm(bgr, picture, cv::NORM_L1) / picture.total() / 3, 3.0);

    // Quality 95 keeps JPEG loss inside the same mean tolerance of 3 as the YUYV path.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}));
    ASSERT_TRUE(ConvertToBgr(jpeg, {PixelFormat::Mjpg, 64, 48}, bgr));
    EXPECT_LT(cv::norm(bgr, picture, cv::NORM_L1) / picture.total() / 3, 3.0);

    // Short or torn frames are skipped, not read past their end.
    yuyv.resize(yuyv.size() / 2);
    // Half the buffer, 3072 bytes, is short of the 6144 the format asks for, so the conversion
    // must fail.
    EXPECT_FALSE(ConvertToBgr(yuyv, {PixelFormat::Yuyv, 64, 48}, bgr));
    jpeg.resize(jpeg.size() / 3);
    // Cut to a third and its first byte zeroed, so the JPEG start marker is gone as well.
    jpeg[0] = 0;
    EXPECT_FALSE(ConvertToBgr(jpeg, {PixelFormat::Mjpg, 64, 48}, bgr));
}

std::vector<uint8_t> Jpeg(const cv::Mat& picture) {
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    return jpeg;
}

// Mean absolute difference per channel value: the L1 sum over every channel divided by pixels
// times channels, for example 200 x 150 x 3 = 90000 for the pictures below.
double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b, cv::NORM_L1) / static_cast<double>(a.total() * a.channels());
}

TEST(PreviewConversion, AReducedFrameIsTheShrunkPicture) {
    const cv::Mat picture = Gradient(200, 150);
    std::vector<uint8_t> yuyv;
    BgrToYuyv(picture, yuyv);
    const std::vector<uint8_t> jpeg = Jpeg(picture);
    // ReducedSize rounds each side up: d = 8 gives 200 / 8 = 25 and (150 + 7) / 8 = 19, d = 4
    // gives 50 x 38, d = 2 gives 100 x 75.
    for (int d : {2, 4, 8}) {
        SCOPED_TRACE(d);
        const cv::Size size = ReducedSize(picture.size(), d);
        EXPECT_EQ(size, cv::Size((200 + d - 1) / d, (150 + d - 1) / d));
        cv::Mat expected;
        // The reference is an area resize of the exact picture; both formats must land within a
        // mean difference of 4 of it.
        cv::resize(picture, expected, size, 0, 0, cv::INTER_AREA);
        cv::Mat bgr;
        ASSERT_TRUE(ConvertToBgrReduced(jpeg, {PixelFormat::Mjpg, 200, 150}, d, bgr));
        ASSERT_EQ(bgr.size(), size);  // DCT scaling rounds up as well
        EXPECT_LT(MeanDifference(bgr, expected), 4.0);
        ASSERT_TRUE(ConvertToBgrReduced(yuyv, {PixelFormat::Yuyv, 200, 150}, d, bgr));
        ASSERT_EQ(bgr.size(), size);
        EXPECT_LT(MeanDifference(bgr, expected), 4.0);
    }
    cv::Mat bgr;
    // A factor of 3 is refused here, while 2, 4 and 8 succeed.
    EXPECT_FALSE(ConvertToBgrReduced(jpeg, {PixelFormat::Mjpg, 200, 150}, 3, bgr));
    // A torn frame fails reduced as it fails whole.
    std::vector<uint8_t> torn(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    EXPECT_FALSE(ConvertToBgrReduced(torn, {PixelFormat::Mjpg, 200, 150}, 4, bgr));
}

TEST(StillFrame, ACompressedFrameIsDecodedOnceWhenFirstRead) {
    const cv::Mat picture = Gradient(64, 48);
    // Margins {4, 0, 4, 8} cut the 64 x 48 frame to Rect(4, 0, 56, 40), so they read as left, top,
    // right, bottom; 90 then turns the 56 x 40 cut to 40 x 56.
    CStillFrame still(Jpeg(picture), {PixelFormat::Mjpg, 64, 48}, CropMargins{4, 0, 4, 8}, 90);
    // Construction only stores the bytes; decoding waits for the first Picture call.
    EXPECT_FALSE(still.IsDecoded());
    const cv::Mat first = still.Picture();
    EXPECT_TRUE(still.IsDecoded());
    ASSERT_EQ(first.size(), cv::Size(40, 56));    // cut to 56 x 40, turned upright
    EXPECT_EQ(still.Picture().data, first.data);  // the second reader shares the decode
    cv::Mat expected;
    cv::rotate(picture(cv::Rect(4, 0, 56, 40)), expected, cv::ROTATE_90_CLOCKWISE);
    EXPECT_LT(MeanDifference(first, expected), 3.0);
    // A frame that does not decode gives no picture, not an old one.
    CStillFrame broken(std::vector<uint8_t>(100, 0), {PixelFormat::Mjpg, 64, 48}, {}, 0);
    // A hundred zero bytes decode to nothing, and Picture returns an empty Mat.
    EXPECT_TRUE(broken.Picture().empty());
}

TEST(PreviewStages, DisplayReductionCoversTheViewerWithTheOutlineAtAFifth) {
    struct Case {
        cv::Size frame, limit;
        bool outline;
        int expected;
    };
    // The reduction is the largest of 1, 2, 4 and 8 whose reduced frame still covers the limit:
    // 2592 / 4 = 648 and 1944 / 4 = 486 meet 648 x 486 exactly, while 649 forces 2. With the
    // outline on, 8 is ruled out for 2592 x 1944 because 324 is below a fifth of 2592 (518.4), so
    // 300 x 200 gets 4. An empty limit means 1.
    const Case cases[] = {
        {{2592, 1944}, {}, false, 1},          // no size given: the whole frame
        {{2592, 1944}, {648, 486}, false, 4},  // exactly a quarter
        {{2592, 1944}, {649, 486}, false, 2},  // a pixel more needs the half
        {{2592, 1944}, {300, 200}, false, 8},
        {{2592, 1944}, {300, 200}, true, 4},  // the outline's detector needs a fifth
        {{2592, 1944}, {2592, 1944}, true, 1},
        {{1944, 2592}, {486, 648}, false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDisplayReduction(c.frame, c.limit, c.outline), c.expected)
            << c.frame << " " << c.limit;
    }
}

// Frames straight from a vector, so the worker runs without a camera.
class CFixedFrame : public IGrabData {
public:
    // Copies the stored bytes on every call, so the worker may keep or change its buffer freely;
    // returns false while no frame is set, which ProcessOnce reports as no frame.
    bool GetFrame(std::vector<uint8_t>& buffer, StreamFormat& format) override {
        if (m_frame.empty()) return false;
        buffer = m_frame;
        format = m_format;
        return true;
    }
    // Public so the tests can set or replace the frame and its format between passes.
    std::vector<uint8_t> m_frame;
    StreamFormat m_format;
};

TEST(PreviewWorker, CropThenRotateInOrder) {
    CFixedFrame source;
    CPreviewWorker worker(source, {});
    // With an empty source the pass fails and no current frame exists yet.
    EXPECT_FALSE(worker.ProcessOnce());  // no frame yet
    EXPECT_TRUE(worker.GetCurrentFrame().empty());
    const cv::Mat picture = Gradient(40, 20);
    // The Gradient Mat is continuous, so its 40 x 20 x 3 = 2400 bytes copy straight into the raw
    // Bgr24 frame.
    source.m_frame.assign(picture.data, picture.data + picture.total() * 3);
    source.m_format = {PixelFormat::Bgr24, 40, 20};
    // On 40 x 20, margins 4, 0, 8, 4 leave 40 - 4 - 8 = 28 by 20 - 0 - 4 = 16 at (4, 0), the Rect
    // below.
    worker.SetCropMargins(4, 0, 8, 4);
    worker.SetRotation(270);
    // Bgr24 needs no decoding, so the cut and turned frame must equal the hand-made one exactly; a
    // rotation of 270 is a quarter turn counterclockwise.
    ASSERT_TRUE(worker.ProcessOnce());
    cv::Mat expected;
    cv::rotate(picture(cv::Rect(4, 0, 28, 16)), expected, cv::ROTATE_90_COUNTERCLOCKWISE);
    EXPECT_EQ(cv::norm(worker.GetCurrentFrame(), expected, cv::NORM_INF), 0.0);
    // Only the one successful pass counts; the failed first pass published nothing.
    EXPECT_EQ(worker.PublishedCount(), 1u);
    // Rotation is kept modulo 360: -90 becomes 270 and 450 becomes 90.
    EXPECT_TRUE(worker.SetRotation(-90));
    EXPECT_EQ(worker.GetRotation(), 270);
    EXPECT_TRUE(worker.SetRotation(450));
    EXPECT_EQ(worker.GetRotation(), 90);
}

TEST(PreviewWorker, AReducedDisplayLeavesTheCurrentFrameWhole) {
    const cv::Mat picture = Gradient(640, 480);
    CFixedFrame source;
    source.m_frame = Jpeg(picture);
    source.m_format = {PixelFormat::Mjpg, 640, 480};
    CPreviewWorker whole(source, {});
    CPreviewWorker reduced(source, {});
    // Both workers cut 8 from each side of 640 x 480, leaving 624 x 464, and turn it to 464 x 624.
    for (CPreviewWorker* worker : {&whole, &reduced}) {
        worker->SetCropMargins(8, 8, 8, 8);
        worker->SetRotation(90);
    }
    // Turned upright the picture is 464 x 624; a viewer of 116 x 156 takes
    // a quarter.
    reduced.SetDisplaySize({116, 156});
    ASSERT_TRUE(whole.ProcessOnce());
    ASSERT_TRUE(reduced.ProcessOnce());
    EXPECT_EQ(whole.DisplayReduction(), 1);
    EXPECT_EQ(whole.GetDisplayImage().size(), cv::Size(464, 624));
    EXPECT_EQ(reduced.DisplayReduction(), 4);
    ASSERT_EQ(reduced.GetDisplayImage().size(), cv::Size(116, 156));
    // Capture reads the same whole frame either way, decoded exactly.
    const cv::Mat current = reduced.GetCurrentFrame();
    ASSERT_EQ(current.size(), cv::Size(464, 624));
    // The current frame is decoded whole whatever the display reduction, so the two workers must
    // match bit for bit.
    EXPECT_EQ(cv::norm(current, whole.GetCurrentFrame(), cv::NORM_INF), 0.0);
    cv::Mat shrunk;
    cv::resize(current, shrunk, cv::Size(116, 156), 0, 0, cv::INTER_AREA);
    // The reduced display stays within a mean difference of 4 of an area resize of the whole
    // frame.
    EXPECT_LT(MeanDifference(reduced.GetDisplayImage(), shrunk), 4.0);
    // A viewer as large as the frame gets the frame again.
    reduced.SetDisplaySize({464, 624});
    ASSERT_TRUE(reduced.ProcessOnce());
    EXPECT_EQ(reduced.DisplayReduction(), 1);
    EXPECT_EQ(reduced.GetDisplayImage().size(), cv::Size(464, 624));
}

// A light page on a dark desk, turned a little.
cv::Mat PageOnDesk(cv::Size frame) {
    // Desk BGR (60, 80, 100); the page sits a little right of centre, covers 45 % by 70 % of the
    // frame and is turned 8 degrees.
    cv::Mat desk(frame, CV_8UC3, cv::Scalar(60, 80, 100));
    const cv::RotatedRect page(cv::Point2f(frame.width * 0.52f, frame.height * 0.5f),
                               cv::Size2f(frame.width * 0.45f, frame.height * 0.7f), 8.0f);
    cv::Point2f corners[4];
    page.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);
    cv::fillConvexPoly(desk, polygon, cv::Scalar(235, 235, 230), cv::LINE_AA);
    return desk;
}

// For both values of SetOverlay's second argument, a quarter-size display (320 x 240 of 1280 x
// 960) must give the same outline, in whole-frame pixels, as a worker detecting on the full frame:
// centres within 6 pixels and areas within 3 %.
TEST(PreviewWorker, TheOutlineOnAReducedDisplayIsThePageInFramePixels) {
    const cv::Mat picture = PageOnDesk({1280, 960});
    CFixedFrame source;
    source.m_frame = Jpeg(picture);
    source.m_format = {PixelFormat::Mjpg, 1280, 960};
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        CPreviewWorker whole(source, {});
        CPreviewWorker reduced(source, {});
        whole.SetOverlay(true, multi);
        reduced.SetOverlay(true, multi);
        reduced.SetDisplaySize({320, 240});
        ASSERT_TRUE(whole.ProcessOnce());
        ASSERT_TRUE(reduced.ProcessOnce());
        ASSERT_EQ(reduced.DisplayReduction(), 4);
        const std::vector<cv::RotatedRect> expected = whole.GetOutline();
        const std::vector<cv::RotatedRect> found = reduced.GetOutline();
        ASSERT_EQ(expected.size(), 1u);
        ASSERT_EQ(found.size(), 1u);
        // The page itself, not the whole-frame fallback.
        EXPECT_LT(expected[0].size.area(), 0.5 * 1280 * 960);
        EXPECT_LT(cv::norm(found[0].center - expected[0].center), 6.0);
        EXPECT_NEAR(found[0].size.area(), expected[0].size.area(), 0.03 * expected[0].size.area());
        // Drawn in blue on the display at its own scale, never on the frame.
        const cv::Mat display = reduced.GetDisplayImage();
        cv::Point2f corners[4];
        found[0].points(corners);
        // The outline is in frame pixels, so its first corner is divided by the reduction of 4 to
        // find it on the display.
        const cv::Point corner(cvRound(corners[0].x / 4), cvRound(corners[0].y / 4));
        cv::Mat blue;
        // Blue in BGR order: blue 200 to 255, green and red at most 60.
        cv::inRange(display, cv::Scalar(200, 0, 0), cv::Scalar(255, 60, 60), blue);
        // The 7 x 7 window around the corner is intersected with the display bounds, since the
        // corner may lie at an edge.
        EXPECT_GT(cv::countNonZero(blue(cv::Rect(corner - cv::Point(3, 3), cv::Size(7, 7)) &
                                        cv::Rect(0, 0, display.cols, display.rows))),
                  0);
        cv::inRange(reduced.GetCurrentFrame(), cv::Scalar(200, 0, 0), cv::Scalar(255, 60, 60),
                    blue);
        // The current frame, the one capture reads, has no blue pixel at all.
        EXPECT_EQ(cv::countNonZero(blue), 0);
    }
}

}  // namespace
}  // namespace velmora
