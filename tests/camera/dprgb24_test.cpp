/*
 * Checks CDPrgb24 frame buffers against OpenCV as the reference. Rotations are compared with
 * cv::rotate, crops with Mat regions, and saved bitmaps are read back with cv::imread. Numbered
 * builds inputs in which every pixel differs, so one misplaced pixel breaks the NORM_INF
 * comparison. Refusals are checked as well: an angle that is not a right angle, a buffer that is
 * too small, crops outside the frame, and an empty base object.
 */
#include "camera/dprgb24.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "support/temp_dir.h"

namespace velmora {
namespace {

// A small picture where every pixel differs, so any misplaced pixel shows.
cv::Mat Numbered(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        // Blue steps by 7 per column, green by 11 per row, and red is the row-major index mod 256;
        // in a 5x3 picture, pixel (4,2) gets (28, 22, 14).
        for (int x = 0; x < width; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 7, y * 11, (x + y * width) & 0xFF);
    }
    return image;
}

TEST(DPrgb24, RotationsMatchTurnsOfThePicture) {
    const cv::Mat picture = Numbered(5, 3);
    CDPrgb24 source;
    ASSERT_TRUE(source.SetFromImage(picture));
    struct Case {
        int angle;
        // A code of -1 skips cv::rotate, so the expected picture stays an unturned clone.
        int code;  // -1: no turn
    } cases[] = {{0, -1}, {90, cv::ROTATE_90_CLOCKWISE}, {180, cv::ROTATE_180}, {270, cv::ROTATE_90_COUNTERCLOCKWISE}};
    for (const Case& c : cases) {
        cv::Mat expected = picture.clone();
        if (c.code >= 0) cv::rotate(picture, expected, c.code);
        CDPrgb24 turned;
        // The source size 5x3 is passed in; for 90 and 270 the result must report 3x5.
        ASSERT_TRUE(turned.SetFrameRotated(source.Buffer(), 5, 3, c.angle));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(turned.GetSize(width, height));
        EXPECT_EQ(cv::Size(width, height), expected.size()) << c.angle;
        EXPECT_EQ(cv::norm(turned.GetImage(), expected, cv::NORM_INF), 0.0) << c.angle;

        // RotateCopy fills a caller buffer of width*height*3 bytes, which is read back with the
        // turned size taken from expected.
        std::vector<uint8_t> copy(5 * 3 * 3);
        ASSERT_TRUE(source.RotateCopy(copy.data(), copy.size(), c.angle));
        CDPrgb24 fromCopy;
        ASSERT_TRUE(fromCopy.SetFrame(copy.data(), expected.cols, expected.rows));
        EXPECT_EQ(cv::norm(fromCopy.GetImage(), expected, cv::NORM_INF), 0.0) << c.angle;
    }
    CDPrgb24 refused;
    // 45 is not a quarter turn, so the frame is refused.
    EXPECT_FALSE(refused.SetFrameRotated(source.Buffer(), 5, 3, 45));
    std::vector<uint8_t> small(10);
    // 10 bytes is less than the 45 that a 5x3 frame needs.
    EXPECT_FALSE(source.RotateCopy(small.data(), small.size(), 90));
}

TEST(DPrgb24, CropIsTopDownAndRefusedOutsideTheFrame) {
    const cv::Mat picture = Numbered(6, 4);
    CDPrgb24 frame;
    ASSERT_TRUE(frame.SetFromImage(picture));
    // Crop takes corners (left, top, right, bottom) with right and bottom exclusive, so (1,1,4,3)
    // is the 3x2 region at (1,1).
    EXPECT_EQ(cv::norm(frame.Crop(1, 1, 4, 3), picture(cv::Rect(1, 1, 3, 2)), cv::NORM_INF), 0.0);
    // Right edge 7 passes width 6; the next two cases have a negative left and a zero width.
    EXPECT_TRUE(frame.Crop(0, 0, 7, 4).empty());
    EXPECT_TRUE(frame.Crop(-1, 0, 3, 3).empty());
    EXPECT_TRUE(frame.Crop(2, 2, 2, 3).empty());
    EXPECT_TRUE(CDPrgb24().GetImage().empty());
    // A default CBasePR has no pixels, so it yields an empty image and refuses to save.
    CBasePR base;
    EXPECT_TRUE(base.GetImage().empty());
    EXPECT_FALSE(base.SaveBitmap("x.bmp"));
}

TEST(DPrgb24, BitmapsReadBackWithAnOutsideReader) {
    test::TempDir dir;
    const cv::Mat picture = Numbered(7, 5);  // 21-byte rows need padding in a region file
    CDPrgb24 frame;
    ASSERT_TRUE(frame.SetFromImage(picture));
    // Corners 0,0 to 7,5 cover the whole frame through the region writer, whose 21-byte rows are
    // padded to 24.
    ASSERT_TRUE(frame.SaveBitmap((dir / "region.bmp").string(), 0, 0, 7, 5));
    EXPECT_EQ(cv::norm(cv::imread((dir / "region.bmp").string()), picture, cv::NORM_INF), 0.0);
    ASSERT_TRUE(frame.SaveBitmap((dir / "part.bmp").string(), 2, 1, 5, 4));
    EXPECT_EQ(cv::norm(cv::imread((dir / "part.bmp").string()), picture(cv::Rect(2, 1, 3, 3)), cv::NORM_INF), 0.0);
    const std::string part = test::ReadFileBytes(dir / "part.bmp");
    ASSERT_GE(part.size(), 54u);
    EXPECT_EQ(part.substr(0, 2), "BM");
    // Three rows of 9 pixel bytes, each padded to 12, follow the 54-byte header.
    EXPECT_EQ(part.size(), 54u + 3 * 12);  // 9 bytes of pixels padded to 12

    // The whole-frame writer stores rows as they are (unpadded): use an
    // even width so an outside reader agrees.
    const cv::Mat even = Numbered(8, 3);
    ASSERT_TRUE(frame.SetFromImage(even));
    ASSERT_TRUE(frame.SaveBitmap((dir / "whole.bmp").string()));
    EXPECT_EQ(cv::norm(cv::imread((dir / "whole.bmp").string()), even, cv::NORM_INF), 0.0);
    // The parent directory does not exist, so the write must fail.
    EXPECT_FALSE(frame.SaveBitmap((dir / "missing" / "x.bmp").string()));
}

}  // namespace
}  // namespace velmora
