#include <gtest/gtest.h>

#include "capture/recognition_page.h"
#include "scene_fixture.h"

namespace velmora {
namespace {

using scenes::PageKind;

const cv::Size kFrame(1200, 900);

// A tenth of the frame's shorter side (90 pixels here) is a page
// overhanging the edge; beyond it the rectangle is no page.
TEST(RecognitionPage, OnlyARectangleFarOutsideTheFrameIsNoPage) {
    const struct {
        cv::RotatedRect rect;
        bool far;
    } cases[] = {
        {cv::RotatedRect({600, 450}, {500, 700}, -10.0f), false},  // a page on the desk
        {cv::RotatedRect({600, 450}, {1370, 1070}, 0.0f), false},  // 85 px over each edge
        {cv::RotatedRect({600, 450}, {1384, 900}, 0.0f), true},    // 92 px over left and right
        {cv::RotatedRect({600, 450}, {1300, 900}, -35.0f), true},  // a joined outline, turned
        {cv::RotatedRect({1150, 450}, {300, 400}, -30.0f), true},  // half off the right edge
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReachesFarOutsideFrame(c.rect, kFrame), c.far)
            << c.rect.center << " " << c.rect.size << " " << c.rect.angle;
    }
}

TEST(RecognitionPage, AFoundPageIsCutOutAndNoCropReadsTheFrame) {
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::TextPage, {500, 700}, {600, 450}, -10.0f, 0}});
    SystemSettings settings;
    settings.cutPageType = CropMode::kDeskew;
    const cv::Mat page = RecognitionPage(settings, scene.image);
    EXPECT_NEAR(page.cols, 500 - 40, 15);
    EXPECT_NEAR(page.rows, 700 - 40, 15);
    settings.cutPageType = CropMode::kNone;
    EXPECT_EQ(RecognitionPage(settings, scene.image).size(), kFrame);
}

TEST(RecognitionPage, NoiseHoldsNoPageToCutOut) {
    // The outline finder takes some stretch of this noise frame for a page
    // (360 × 478 pixels); with no plain paper anywhere the whole frame goes
    // to the reader, which turns it down.
    cv::Mat noise(1944, 2592, CV_8UC3);
    cv::RNG(2).fill(noise, cv::RNG::UNIFORM, 0, 256);
    SystemSettings settings;
    settings.cutPageType = CropMode::kDeskew;
    EXPECT_EQ(RecognitionPage(settings, noise).size(), noise.size());
}

}  // namespace
}  // namespace velmora
