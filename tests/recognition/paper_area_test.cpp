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

TEST(PaperArea, NoiseShowsNoPlainPaperAndPrintDoes) {
    cv::RNG rng(23);
    auto noise = [&rng](cv::Size size, int distribution, double a, double b) {
        cv::Mat m(size, CV_8UC1);
        rng.fill(m, distribution, a, b);
        return m;
    };
    // Print packed as tightly as it comes, with a camera's sensor noise.
    cv::Mat packed(900, 1200, CV_8UC1, cv::Scalar(225));
    for (int y = 6; y + 16 < packed.rows; y += 20) {
        for (int x = 4; x + 16 < packed.cols; x += 17) {
            packed(cv::Rect(x, y + 6, 16, 3)).setTo(30);
            packed(cv::Rect(x + 6, y, 3, 16)).setTo(30);
        }
    }
    cv::Mat grain(packed.size(), CV_16SC1), packedNoisy;
    rng.fill(grain, cv::RNG::NORMAL, 0, 4);
    packed.convertTo(packedNoisy, CV_16SC1);
    cv::add(packedNoisy, grain, packedNoisy);
    packedNoisy.convertTo(packedNoisy, CV_8UC1);
    // A page on the desk filling a quarter of a noisy frame.
    cv::Mat pageInNoise = noise({2592, 1944}, cv::RNG::UNIFORM, 0, 256);
    cv::resize(Frame(0), pageInNoise(cv::Rect(0, 0, 1296, 972)), {1296, 972});
    // Noise with one plain patch, far too small for a page.
    cv::Mat patch = noise({2592, 1944}, cv::RNG::UNIFORM, 0, 256);
    patch(cv::Rect(100, 100, 200, 200)).setTo(230);
    cv::Mat colourFrame, colourNoise(972, 1296, CV_8UC3);
    cv::cvtColor(Frame(0), colourFrame, cv::COLOR_GRAY2BGR);
    rng.fill(colourNoise, cv::RNG::UNIFORM, 0, 256);
    const struct Case {
        const char* name;
        cv::Mat picture;
        bool paper;
    } cases[] = {
        {"frame on a desk", Frame(4.0), true},
        {"packed print", packedNoisy, true},
        {"a page in a quarter of the frame", pageInNoise, true},
        {"too small to judge", cv::Mat(6, 6, CV_8UC1, cv::Scalar(0)), true},
        {"uniform noise", noise({2592, 1944}, cv::RNG::UNIFORM, 0, 256), false},
        {"grey Gaussian noise", noise({1200, 900}, cv::RNG::NORMAL, 128, 40), false},
        {"a thin picture of noise", noise({4000, 9}, cv::RNG::UNIFORM, 0, 256), false},
        {"noise with a small plain patch", patch, false},
        {"colour frame", colourFrame, true},
        {"colour noise", colourNoise, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowsPlainPaper(c.picture), c.paper) << c.name;
    }
}

}  // namespace
}  // namespace velmora
