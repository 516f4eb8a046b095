/*
 * Checks the "GRA" feature extractor against a plain reference computation. PlainGradientFeature
 * scales ink to a mean brightness of 200, takes a Sobel gradient at each pixel, splits it between
 * two of eight directions and spreads it bilinearly over an 8 by 8 grid. The first test demands
 * the extractor's 512 floats equal this to the bit. The second test checks that a power given
 * after a colon in the name is applied to these energies, and that any unusable power leaves them
 * as they are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "recognition/feature_extractor.h"

namespace velmora {
namespace {

// The gradient feature computed the plain way, one pixel after the other
// with branches; templates were trained on these numbers, so the extractor
// must give them to the bit.
std::vector<float> PlainGradientFeature(const cv::Mat& image) {
    // 8 cells by 8 cells by 8 directions gives the 512 floats the tests expect from Count().
    const int H = image.rows, W = image.cols, grid = 8, dirs = 8;
    std::vector<float> feature(grid * grid * dirs, 0.0f);
    // One row and column of zeros on every side, so the Sobel sums at the edges read zeros and
    // need no bounds checks.
    const int PW = W + 2;
    std::vector<float> p(static_cast<size_t>(H + 2) * PW, 0.0f);
    double inkSum = 0;
    int inkCount = 0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const uint8_t v = image.at<uint8_t>(i, j);
            p[(i + 1) * PW + j + 1] = v;
            // Only non-zero pixels count as ink; for a flat 77 image the scale is 200/77, which
            // lifts every pixel to 200.
            if (v >= 1) {
                inkSum += v;
                ++inkCount;
            }
        }
    }
    // An all-zero image has no ink, so it is not scaled, and its feature stays all zeros.
    if (inkCount > 0) {
        const float scale = static_cast<float>(200.0 / (inkSum / inkCount));
        for (float& v : p) {
            v *= scale;
        }
    }
    const double alpha = 2.0 * M_PI / dirs, sinAlpha = std::sin(alpha);
    // At least one pixel per cell, so images smaller than the grid, such as 5x3 or 1x1, still map
    // onto it.
    const int ch = std::max(1, H / grid), cw = std::max(1, W / grid);
    auto P = [&](int r, int c) { return p[r * PW + c]; };
    // Splits a pixel between the two nearest cell centres. With size 8 and index 11, x is 1.4375,
    // giving cells 0 and 1 with weights 0.0625 and 0.9375. Index 0 gives x 0.0625, and both cells
    // are 0, so the pixel gets a single weight of 1.
    auto spread = [grid](int index, int size, int cells[2], double weights[2]) {
        const double x = (index + 0.5) / size;
        cells[1] = std::min(grid - 1, static_cast<int>(x + 0.5));
        cells[0] = std::min(std::max(0, static_cast<int>(x - 0.5)), grid - 1);
        weights[0] = cells[0] == cells[1] ? 1.0 : cells[1] + 0.5 - x;
        weights[1] = cells[0] == cells[1] ? 0.0 : x - (cells[0] + 0.5);
        return cells[0] == cells[1] ? 1 : 2;
    };
    for (int r = 1; r <= H; ++r) {
        for (int c = 1; c <= W; ++c) {
            const double gy = (P(r + 1, c - 1) + 2 * P(r + 1, c) + P(r + 1, c + 1)) -
                              (P(r - 1, c - 1) + 2 * P(r - 1, c) + P(r - 1, c + 1));
            const double gx = (P(r - 1, c + 1) + 2 * P(r, c + 1) + P(r + 1, c + 1)) -
                              (P(r - 1, c - 1) + 2 * P(r, c - 1) + P(r + 1, c - 1));
            // A zero gradient has no direction, so it adds nothing.
            if (gx == 0.0 && gy == 0.0) {
                continue;
            }
            // Picks the 45-degree sector holding the gradient's angle; the strict and non-strict
            // comparisons decide which sector owns each boundary.
            int d;
            if (gy >= 0) {
                d = gx > 0 ? (gy < gx ? 0 : 1) : (gy > -gx ? 2 : 3);
            } else {
                d = gx < 0 ? (-gy < -gx ? 4 : 5) : (-gy > gx ? 6 : 7);
            }
            // Writes the gradient as w0 times the unit vector at angle alpha*d plus w1 times the
            // one at alpha*(d+1). For gx 1, gy 0 and d 0, this gives w0 1 and w1 0.
            const double w0 =
                (std::sin(alpha * (d + 1)) * gx - std::cos(alpha * (d + 1)) * gy) / sinAlpha;
            const double w1 = (std::cos(alpha * d) * gy - std::sin(alpha * d) * gx) / sinAlpha;
            int rows[2], cols[2];
            double rowW[2], colW[2];
            const int rowCount = spread(r - 1, ch, rows, rowW);
            const int colCount = spread(c - 1, cw, cols, colW);
            for (int a = 0; a < rowCount; ++a) {
                for (int b = 0; b < colCount; ++b) {
                    const double cell = rowW[a] * colW[b];
                    float* f = feature.data() + (rows[a] * grid + cols[b]) * dirs;
                    f[d] += static_cast<float>(w0 * cell);
                    // The modulo sends the second direction of sector 7 back to direction 0.
                    f[(d + 1) % dirs] += static_cast<float>(w1 * cell);
                }
            }
        }
    }
    return feature;
}

// Printed strokes at every angle, noise, flat ink, sizes that do not divide
// into the grid and images smaller than it.
TEST(OcrFeatures, GradientMatchesThePlainComputationBitForBit) {
    std::mt19937 random(11);
    std::vector<cv::Mat> images;
    for (int angle = 0; angle < 360; angle += 15) {
        cv::Mat image = cv::Mat::zeros(64, 64, CV_8UC1);
        const double t = angle * M_PI / 180;
        cv::line(image, {32, 32},
                 {32 + static_cast<int>(28 * std::cos(t)), 32 + static_cast<int>(28 * std::sin(t))},
                 cv::Scalar(90 + angle / 3), 4, cv::LINE_AA);
        cv::circle(image, {20, 44}, 9, cv::Scalar(255), 2, cv::LINE_AA);
        images.push_back(image);
    }
    for (const cv::Size size :
         {cv::Size(64, 64), cv::Size(70, 51), cv::Size(5, 3), cv::Size(1, 1), cv::Size(9, 130)}) {
        cv::Mat noise(size, CV_8UC1);
        cv::randu(noise, 0, 256);
        // Leaves bright specks on a zero background, so the ink mean covers only the specks.
        noise.setTo(0, noise < 128);  // background between the specks
        images.push_back(noise);
        // A flat image has gradient only at its border, where it meets the padding zeros.
        images.push_back(cv::Mat(size, CV_8UC1, cv::Scalar(77)));
        images.push_back(cv::Mat::zeros(size, CV_8UC1));
    }
    cv::Mat text = cv::Mat::zeros(64, 64, CV_8UC1);
    cv::putText(text, "Wg", {2, 48}, cv::FONT_HERSHEY_COMPLEX, 1.5, cv::Scalar(200), 3,
                cv::LINE_AA);
    images.push_back(text);

    const auto extractor = CreateFeatureExtractor("GRA");
    ASSERT_NE(extractor, nullptr);
    for (size_t n = 0; n < images.size(); ++n) {
        const OCRMatrixPtr f = extractor->Extract(*MatrixFromMat(images[n]), nullptr);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->Count(), 512);
        const std::vector<float> plain = PlainGradientFeature(images[n]);
        // memcmp compares bit patterns, so any rounding difference fails the test.
        EXPECT_EQ(std::memcmp(f->As<float>(), plain.data(), plain.size() * sizeof(float)), 0)
            << "image " << n << " " << images[n].cols << "x" << images[n].rows;
    }
}

// "GRA:p" raises the plain energies to the power p; a name without a usable
// power keeps the plain energies, whatever the locale's decimal mark.
TEST(OcrFeatures, GradientPowerComesFromTheName) {
    cv::Mat image = cv::Mat::zeros(64, 64, CV_8UC1);
    cv::circle(image, {30, 34}, 17, cv::Scalar(180), 3, cv::LINE_AA);
    cv::line(image, {8, 8}, {56, 20}, cv::Scalar(255), 2, cv::LINE_AA);
    const std::vector<float> plain = PlainGradientFeature(image);
    const struct {
        const char* name;
        double power;
    } cases[] = {{"GRA", 1.0},   {"gra:0.5", 0.5}, {"GRA:0.25", 0.25}, {"GRA:1", 1.0},
                 {"GRA:0", 1.0}, {"GRA:2", 1.0},   {"GRA:-0.5", 1.0},  {"GRA:0,5", 1.0},
                 {"GRA:x", 1.0}, {"GRA:", 1.0},    {"GRA:0.5x", 1.0}};
    for (const auto& c : cases) {
        const auto extractor = CreateFeatureExtractor(c.name);
        ASSERT_NE(extractor, nullptr) << c.name;
        const OCRMatrixPtr f = extractor->Extract(*MatrixFromMat(image), nullptr);
        ASSERT_NE(f, nullptr) << c.name;
        ASSERT_EQ(f->Count(), 512) << c.name;
        int positive = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            const float got = f->As<float>()[i];
            // Every element must be non-negative, even where the plain energy is zero.
            EXPECT_GE(got, 0.0f) << c.name << " element " << i;
            if (plain[i] > 0) {
                ++positive;
                EXPECT_NEAR(got, std::pow(plain[i], c.power), 1e-4 * (1 + plain[i]))
                    << c.name << " element " << i;
            }
        }
        // Guards against a fixture so sparse that the comparisons above would test almost nothing.
        EXPECT_GT(positive, 50) << "the fixture draws strokes in most cells";
    }
}

}  // namespace
}  // namespace velmora
