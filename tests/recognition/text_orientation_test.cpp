#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "recognition/text_orientation_detector.h"

namespace velmora {
namespace {

// Knows one character, an L: ink down the left and along the bottom, none
// in the top right. Reads it at 0.05 when it stands upright and anything
// else (a turned L, a part of one) at 0.9.
class LClassifier : public COCRInterface {
public:
    bool Load(const std::string&) override { return true; }
    void Unload() override {}
    bool Recognize(const uint8_t* pixels, int width, int height, int,
                   std::vector<OcrCandidate>& out) override {
        const cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(pixels));
        const cv::Rect topRight(width / 2, 0, width - width / 2, height / 2);
        const cv::Rect bottomLeft(0, height / 2, width / 2, height - height / 2);
        const bool upright = width >= 20 && height >= 20 && cv::mean(image(topRight))[0] < 10 &&
                             cv::mean(image(bottomLeft))[0] > 100;
        out = {{"LL", upright ? 0.05 : 0.9}};
        return true;
    }
};

// A white page with a row of L's whose tops lie 15 rows below the page's
// top edge: they reach across the 30-row margin the detector leaves out.
cv::Mat PageWithATitleAtTheTop() {
    cv::Mat page(400, 300, CV_8UC3, cv::Scalar(240, 240, 240));
    for (int k = 0; k < 5; ++k) {
        const cv::Rect box(60 + 45 * k, 15, 30, 30);
        page(box).setTo(cv::Scalar(20, 20, 20));
        page(cv::Rect(box.x + 12, box.y, 18, 18)).setTo(cv::Scalar(240, 240, 240));
    }
    return page;
}

TEST(TextOrientation, CharactersAcrossTheTopLeftMarginStillCount) {
    // Before: the margin was cut off the page, so the title's characters
    // came to the classifier cut in half and an upright page (and one
    // turned so that the title lies along the left edge) gave no decision.
    const cv::Mat upright = PageWithATitleAtTheTop();
    struct Case {
        int turn;  // cv::rotate code, or -1 for none
        int angle;
    };
    const Case cases[] = {{-1, 0},
                          {cv::ROTATE_90_CLOCKWISE, 90},
                          {cv::ROTATE_180, 180},
                          {cv::ROTATE_90_COUNTERCLOCKWISE, 270}};
    CTextOrientationDetector detector;
    detector.SetClassifier(std::make_unique<LClassifier>());
    for (const Case& c : cases) {
        // A fresh destination: rotating into a header that shares the
        // upright page's pixels would turn the page itself.
        cv::Mat page;
        if (c.turn >= 0) {
            cv::rotate(upright, page, c.turn);
        } else {
            page = upright;
        }
        int angle = -1;
        EXPECT_TRUE(detector.DetectOrientation(page, angle, false)) << c.angle;
        EXPECT_EQ(angle, c.angle);
    }
}

TEST(TextOrientation, BlobsInTheMarginOrCutByThePageEdgeDoNotCount) {
    CTextOrientationDetector detector;
    detector.SetClassifier(std::make_unique<LClassifier>());
    // An L wholly inside the left margin, and one cut by the bottom edge.
    cv::Mat page(300, 300, CV_8UC3, cv::Scalar(240, 240, 240));
    page(cv::Rect(2, 100, 24, 24)).setTo(cv::Scalar(20, 20, 20));
    page(cv::Rect(12, 100, 14, 12)).setTo(cv::Scalar(240, 240, 240));
    page(cv::Rect(150, 276, 30, 24)).setTo(cv::Scalar(20, 20, 20));
    page(cv::Rect(162, 276, 18, 12)).setTo(cv::Scalar(240, 240, 240));
    int angle = -1;
    EXPECT_FALSE(detector.DetectOrientation(page, angle, false));
    EXPECT_EQ(angle, 0);
}

}  // namespace
}  // namespace velmora
