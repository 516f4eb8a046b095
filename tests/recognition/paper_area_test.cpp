#include <cmath>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "recognition/paper_area.h"

namespace velmora {
namespace {

// A 1200 x 900 frame: a dark grained desk, on it a bright page turned by
// `angle` degrees (the sense of cv::getRotationMatrix2D) carrying dark
// print, and a bright card lying beside it.
cv::Mat Frame(double angle) {
    cv::Mat frame(900, 1200, CV_8UC1);
    for (int y = 0; y < frame.rows; ++y) {
        for (int x = 0; x < frame.cols; ++x) {
            frame.at<uint8_t>(y, x) =
                cv::saturate_cast<uint8_t>(90 + 15 * std::sin(y * 0.05 + std::sin(x * 0.01) * 3));
        }
    }
    cv::Mat page(700, 500, CV_8UC1, cv::Scalar(235));
    for (int line = 0; line < 20; ++line) {
        for (int k = 0; k < 20; ++k) {
            page(cv::Rect(40 + 21 * k, 40 + 30 * line, 16, 3)).setTo(30);
            page(cv::Rect(46 + 21 * k, 34 + 30 * line, 3, 16)).setTo(30);
        }
    }
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(250, 350), -angle, 1.0);
    turn.at<double>(0, 2) += 450;
    turn.at<double>(1, 2) += 100;
    cv::warpAffine(page, frame, turn, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    frame(cv::Rect(60, 600, 200, 150)).setTo(230);  // a small card
    return frame;
}

TEST(PaperArea, ThePageOnTheDeskAndHowFarItIsTurned) {
    for (double angle : {0.0, 4.0, -6.0}) {
        const cv::Mat frame = Frame(angle);
        const cv::Mat paper = PaperArea(frame);
        ASSERT_EQ(paper.size(), frame.size());
        // The page's middle (print included) is paper; the desk and the
        // card are not.
        EXPECT_EQ(paper.at<uint8_t>(450, 700), 255) << angle;
        EXPECT_EQ(paper.at<uint8_t>(300, 620), 255) << angle;
        EXPECT_EQ(paper.at<uint8_t>(50, 100), 0) << angle;
        EXPECT_EQ(paper.at<uint8_t>(675, 160), 0) << angle;
        EXPECT_NEAR(PaperSkew(paper), angle, 1.0) << angle;
    }
}

TEST(PaperArea, APageFillingThePictureIsAllPaper) {
    cv::Mat page(600, 400, CV_8UC1, cv::Scalar(230));
    page(cv::Rect(0, 300, 400, 300)).setTo(190);  // uneven light
    for (int k = 0; k < 10; ++k) {
        page(cv::Rect(40, 40 + 40 * k, 300, 4)).setTo(20);
    }
    const cv::Mat paper = PaperArea(page);
    EXPECT_EQ(cv::countNonZero(paper), page.rows * page.cols);
    EXPECT_EQ(PaperSkew(paper), 0.0);
}

}  // namespace
}  // namespace velmora
