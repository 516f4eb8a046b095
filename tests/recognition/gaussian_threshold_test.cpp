#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "recognition/gaussian_threshold.h"

namespace velmora {
namespace {

cv::Mat Noise(cv::Size size, uint64_t seed) {
    cv::Mat image(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// Diagonal ramp over the whole range: every grey level next to a blur
// that differs from it by a fraction, so means land on all roundings.
cv::Mat Gradient(cv::Size size) {
    cv::Mat image(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            image.at<uchar>(y, x) =
                static_cast<uchar>((x * 255 + y * 97) / (size.width + size.height));
        }
    }
    return image;
}

// What the threshold sees on a photographed code: modules of dark and
// light, softened by the lens, under uneven light, with sensor noise.
cv::Mat CodePhoto(cv::Size size, uint64_t seed) {
    cv::RNG rng(seed);
    cv::Mat modules(size.height / 6 + 1, size.width / 6 + 1, CV_8UC1);
    rng.fill(modules, cv::RNG::UNIFORM, 0, 2);
    modules = modules * 170 + 40;
    cv::Mat image;
    cv::resize(modules, image, size, 0, 0, cv::INTER_NEAREST);
    cv::GaussianBlur(image, image, cv::Size(5, 5), 1.2);
    cv::Mat light = Gradient(size);
    cv::addWeighted(image, 0.7, light, 0.4, -20, image);
    cv::Mat noise(size, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat wide;
    image.convertTo(wide, CV_16SC1);
    wide += noise;
    wide.convertTo(image, CV_8UC1);
    return image;
}

// "" when both images are the same, else the first differing pixel.
std::string FirstDifference(const cv::Mat& expected, const cv::Mat& actual) {
    if (expected.size() != actual.size() || expected.type() != actual.type()) {
        return "size or type differs";
    }
    for (int y = 0; y < expected.rows; ++y) {
        for (int x = 0; x < expected.cols; ++x) {
            if (expected.at<uchar>(y, x) != actual.at<uchar>(y, x)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): OpenCV " +
                       std::to_string(expected.at<uchar>(y, x)) + ", ours " +
                       std::to_string(actual.at<uchar>(y, x));
            }
        }
    }
    return "";
}

struct Case {
    std::string name;
    cv::Mat grey;
};

std::vector<Case> Images() {
    return {
        {"noise 240x240", Noise({240, 240}, 1)},
        {"noise 640x480", Noise({640, 480}, 2)},
        {"noise 1x1", Noise({1, 1}, 3)},
        {"noise 7x300", Noise({7, 300}, 4)},
        {"noise 300x7", Noise({300, 7}, 5)},
        {"noise 2x2", Noise({2, 2}, 6)},
        {"noise 99x99", Noise({99, 99}, 7)},
        {"noise 133x37", Noise({133, 37}, 8)},
        {"noise 1x50", Noise({1, 50}, 9)},
        {"gradient 241x239", Gradient({241, 239})},
        {"gradient 500x500", Gradient({500, 500})},
        {"code photo 240x240", CodePhoto({240, 240}, 10)},
        {"code photo 480x360", CodePhoto({480, 360}, 11)},
        {"code photo 517x263", CodePhoto({517, 263}, 12)},
        {"constant 0", cv::Mat(50, 60, CV_8UC1, cv::Scalar(0))},
        {"constant 128", cv::Mat(140, 150, CV_8UC1, cv::Scalar(128))},
        {"constant 255", cv::Mat(70, 33, CV_8UC1, cv::Scalar(255))},
    };
}

TEST(GaussianThreshold, SameAsOpenCvOnEveryPixel) {
    // Constant 0 decides on the mean itself, where the rounding of the blur
    // matters most; fractions are rounded up and negatives keep more.
    const std::vector<double> constants = {30, 0, 1, 7.5, -3, 300};
    for (const Case& image : Images()) {
        for (const int block : {131, 3, 5, 7, 11, 51, 201}) {
            for (const double constant : constants) {
                cv::Mat expected, actual;
                cv::adaptiveThreshold(image.grey, expected, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                                      cv::THRESH_BINARY, block, constant);
                GaussianAdaptiveThreshold(image.grey, actual, block, constant);
                EXPECT_EQ(FirstDifference(expected, actual), "")
                    << image.name << ", block " << block << ", constant " << constant;
            }
        }
    }
}

// The threshold hides most last-bit differences of the blur (a mean only
// changes where the blur sits within a rounding error of a half), so the
// blur itself is compared float for float with OpenCV's on float input.
TEST(GaussianThreshold, BlurSameAsOpenCvToTheLastBit) {
    for (const Case& image : Images()) {
        for (const int block : {131, 7, 51}) {
            cv::Mat ours;
            if (!GaussianThresholdMean(image.grey, block, ours)) continue;
            cv::Mat floats, expected;
            image.grey.convertTo(floats, CV_32F);
            cv::GaussianBlur(floats, expected, cv::Size(block, block), 0, 0,
                             cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
            ASSERT_EQ(ours.size(), expected.size());
            int differing = 0;
            for (int y = 0; y < expected.rows; ++y) {
                for (int x = 0; x < expected.cols; ++x) {
                    // Bit patterns, so that even -0 and 0 would count.
                    differing += std::memcmp(&ours.at<float>(y, x), &expected.at<float>(y, x),
                                             sizeof(float)) != 0;
                }
            }
            EXPECT_EQ(differing, 0) << image.name << ", block " << block;
        }
    }
}

TEST(GaussianThreshold, InPlaceAndOnAView) {
    const cv::Mat page = CodePhoto({300, 200}, 13);
    cv::Mat expected;
    const cv::Mat view = page(cv::Rect(17, 9, 211, 150));
    cv::adaptiveThreshold(view, expected, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          131, 30);

    // A view (rows not contiguous) blurs only its own pixels.
    cv::Mat fromView;
    GaussianAdaptiveThreshold(view, fromView, 131, 30);
    EXPECT_EQ(FirstDifference(expected, fromView), "");

    cv::Mat inPlace = view.clone();
    GaussianAdaptiveThreshold(inPlace, inPlace, 131, 30);
    EXPECT_EQ(FirstDifference(expected, inPlace), "");

    // An output of the right size and type is written, not replaced.
    cv::Mat target(view.size(), CV_8UC1, cv::Scalar(77));
    const uchar* before = target.data;
    GaussianAdaptiveThreshold(view, target, 131, 30);
    EXPECT_EQ(target.data, before);
    EXPECT_EQ(FirstDifference(expected, target), "");
}

TEST(GaussianThreshold, RejectsWhatOpenCvRejects) {
    const cv::Mat grey = Noise({40, 30}, 14);
    cv::Mat out;
    EXPECT_THROW(GaussianAdaptiveThreshold(grey, out, 130, 30), cv::Exception);
    EXPECT_THROW(GaussianAdaptiveThreshold(grey, out, 1, 30), cv::Exception);
    EXPECT_THROW(GaussianAdaptiveThreshold(cv::Mat(40, 30, CV_8UC3), out, 131, 30), cv::Exception);
}

TEST(GaussianThreshold, OwnPathTakesTheUsualPages) {
    const cv::Mat grey = Noise({240, 240}, 15);
    if (!GaussianThresholdIsOwnPath(grey, 131)) {
        GTEST_SKIP() << "this processor or OpenCV blurs differently; OpenCV does the work";
    }
    EXPECT_TRUE(GaussianThresholdIsOwnPath(Noise({2, 2}, 16), 7));
    // OpenCV's special cases stay with OpenCV.
    EXPECT_FALSE(GaussianThresholdIsOwnPath(grey, 5));
    EXPECT_FALSE(GaussianThresholdIsOwnPath(Noise({1, 50}, 17), 131));
    EXPECT_FALSE(GaussianThresholdIsOwnPath(cv::Mat(40, 30, CV_16UC1), 131));
    cv::Mat untouched;
    EXPECT_FALSE(GaussianThresholdMean(grey, 5, untouched));
    EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace velmora
