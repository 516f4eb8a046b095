#include "camera/preview_worker.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/frame_conversion.h"
#include "camera/virtual_camera.h"

namespace velmora {
namespace {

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
    ASSERT_TRUE(ConvertToBgr(yuyv, {PixelFormat::Yuyv, 64, 48}, bgr));
    ASSERT_EQ(bgr.size(), picture.size());
    // 4:2:2 chroma and rounding: close, not equal.
    EXPECT_LT(cv::norm(bgr, picture, cv::NORM_L1) / picture.total() / 3, 3.0);

    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}));
    ASSERT_TRUE(ConvertToBgr(jpeg, {PixelFormat::Mjpg, 64, 48}, bgr));
    EXPECT_LT(cv::norm(bgr, picture, cv::NORM_L1) / picture.total() / 3, 3.0);

    // Short or torn frames are skipped, not read past their end.
    yuyv.resize(yuyv.size() / 2);
    EXPECT_FALSE(ConvertToBgr(yuyv, {PixelFormat::Yuyv, 64, 48}, bgr));
    jpeg.resize(jpeg.size() / 3);
    jpeg[0] = 0;
    EXPECT_FALSE(ConvertToBgr(jpeg, {PixelFormat::Mjpg, 64, 48}, bgr));
}

// Frames straight from a vector, so the worker runs without a camera.
class CFixedFrame : public IGrabData {
public:
    bool GetFrame(std::vector<uint8_t>& buffer, StreamFormat& format) override {
        if (m_frame.empty()) return false;
        buffer = m_frame;
        format = m_format;
        return true;
    }
    std::vector<uint8_t> m_frame;
    StreamFormat m_format;
};

TEST(PreviewWorker, CropThenRotateInOrder) {
    CFixedFrame source;
    CPreviewWorker worker(source, {});
    EXPECT_FALSE(worker.ProcessOnce());  // no frame yet
    EXPECT_TRUE(worker.GetCurrentFrame().empty());
    const cv::Mat picture = Gradient(40, 20);
    source.m_frame.assign(picture.data, picture.data + picture.total() * 3);
    source.m_format = {PixelFormat::Bgr24, 40, 20};
    worker.SetCropMargins(4, 0, 8, 4);
    worker.SetRotation(270);
    ASSERT_TRUE(worker.ProcessOnce());
    cv::Mat expected;
    cv::rotate(picture(cv::Rect(4, 0, 28, 16)), expected, cv::ROTATE_90_COUNTERCLOCKWISE);
    EXPECT_EQ(cv::norm(worker.GetCurrentFrame(), expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(worker.PublishedCount(), 1u);
    EXPECT_TRUE(worker.SetRotation(-90));
    EXPECT_EQ(worker.GetRotation(), 270);
    EXPECT_TRUE(worker.SetRotation(450));
    EXPECT_EQ(worker.GetRotation(), 90);
}

}  // namespace
}  // namespace velmora
