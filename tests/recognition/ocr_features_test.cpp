/*
 * Unit tests for the normalizers, the feature extractors and the FFT, run on small synthetic
 * images whose expected output can be worked out by hand. The normalizer tests check the 64 by 64
 * output, its brightness and where the ink lands. The extractor tests check each name's output
 * shape and type, then exact values of the gradient, peripheral and cross-line features on simple
 * bars. The FFT test checks transforms whose answers are known.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "recognition/complex_fft.h"
#include "recognition/feature_extractor.h"
#include "recognition/image_normalizer.h"

namespace velmora {
namespace {

OCRMatrixPtr FromMat(const cv::Mat& m) { return MatrixFromMat(m); }

TEST(OcrNormalizer, LinearKeepsSquareBoxAndCentresLongSide) {
    auto ln = CreateNormalizer("ln");
    ASSERT_NE(ln, nullptr);
    // A square of ink fills the whole output at the common brightness 128.
    cv::Mat square = cv::Mat::zeros(40, 40, CV_8UC1);
    square(cv::Rect(10, 5, 20, 20)).setTo(200);
    OCRMatrixPtr out = ln->Normalize(*FromMat(square));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->rows, 64);
    ASSERT_EQ(out->cols, 64);
    cv::Mat o = MatrixAsMat(*out);
    // Every output pixel must be 128: the 20 by 20 box is stretched over the whole 64 by 64
    // output, and its ink of 200 comes out as 128.
    EXPECT_EQ(cv::countNonZero(o != 128), 0);

    // A bar twice as high as wide sits in the middle half of the columns.
    cv::Mat bar = cv::Mat::zeros(40, 40, CV_8UC1);
    bar(cv::Rect(5, 10, 10, 20)).setTo(255);
    o = MatrixAsMat(*ln->Normalize(*FromMat(bar))).clone();
    const cv::Rect box = InkBoundingBox(o);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.height, 64);
    // Bilinear scaling softens each edge by a pixel or two.
    EXPECT_NEAR(box.x + box.width / 2.0, 32, 1);
    // The bar's 20 rows scale to 64, so its 10 columns become 32; the softened edges widen that to
    // about 34.
    EXPECT_NEAR(box.width, 34, 3);
}

TEST(OcrNormalizer, LinearLeavesFaintImageUnscaled) {
    cv::Mat faint = cv::Mat::zeros(10, 10, CV_8UC1);
    faint(cv::Rect(2, 2, 6, 6)).setTo(3);
    // "ln" above and "LN" here both give a normalizer, so the name's case does not matter.
    OCRMatrixPtr out = CreateNormalizer("LN")->Normalize(*FromMat(faint));
    ASSERT_NE(out, nullptr);
    double maxValue = 0;
    cv::minMaxLoc(MatrixAsMat(*out), nullptr, &maxValue);
    // Ink of value 3 stays at 3, rather than being raised to the 128 of the square test.
    EXPECT_EQ(maxValue, 3);
}

TEST(OcrNormalizer, MomentNormalizersCentreTheInk) {
    cv::Mat blob = cv::Mat::zeros(50, 80, CV_8UC1);
    cv::circle(blob, {15, 12}, 6, cv::Scalar(255), cv::FILLED);
    cv::line(blob, {15, 12}, {30, 30}, cv::Scalar(255), 3);
    for (const char* name : {"BI", "b2"}) {
        SCOPED_TRACE(name);
        auto normalizer = CreateNormalizer(name);
        ASSERT_NE(normalizer, nullptr);
        OCRMatrixPtr out = normalizer->Normalize(*FromMat(blob));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->rows, 64);
        // The small blob in a corner is spread over most of the square,
        // around its middle.
        const cv::Mat o = MatrixAsMat(*out);
        const cv::Rect box = InkBoundingBox(o);
        EXPECT_GT(box.width, 40);
        EXPECT_GT(box.height, 40);
        const cv::Moments m = cv::moments(o);
        ASSERT_GT(m.m00, 0);
        EXPECT_NEAR(m.m10 / m.m00, 32, 10);
        EXPECT_NEAR(m.m01 / m.m00, 32, 10);
    }
    // An unknown name gives no normalizer at all.
    EXPECT_EQ(CreateNormalizer("XX"), nullptr);
}

TEST(OcrFeatures, ShapesOfEveryExtractor) {
    struct Case {
        const char* name;
        int32_t rows, cols, type;
    };
    // Each case gives rows, columns and element type; "gab:4:4:8" shows that parameters after the
    // name change the length from GAB's 768 to 512.
    const Case cases[] = {
        {"None", 64, 64, kOcrByte},       {"GRA", 1, 512, kOcrFloat},
        {"GAB", 1, 768, kOcrFloat},       {"gab:4:4:8", 1, 512, kOcrFloat},
        {"GBF", 1, 1536, kOcrFloat},      {"PPF", 2, 32, kOcrInt},
        {"CCF", 4, 64, kOcrInt},          {"HVH", 2, 128, kOcrFloat},
        {"hvh0", 2, 128, kOcrFloat},      {"HVH1", 1, 128, kOcrFloat},
        {"StrokePos", 1, 512, kOcrFloat}, {"CrossLine", 1, 256, kOcrInt},
    };
    cv::Mat image = cv::Mat::zeros(64, 64, CV_8UC1);
    cv::putText(image, "Ab", {4, 50}, cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(200), 5);
    const OCRMatrixPtr input = FromMat(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto extractor = CreateFeatureExtractor(c.name);
        ASSERT_NE(extractor, nullptr);
        OCRMatrixPtr f = extractor->Extract(*input, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->rows, c.rows);
        EXPECT_EQ(f->cols, c.cols);
        EXPECT_EQ(f->type, c.type);
        // Converting to double lets one norm check every element type, and a non-zero norm shows
        // the extractor saw the ink.
        ASSERT_TRUE(MatrixToDouble(&f));
        EXPECT_GT(cv::norm(MatrixAsMat(*f)), 0);
    }
    // Near misses of valid names are refused, so the whole name has to match.
    for (const char* unknown : {"Zernike", "none2", "CrossLines"}) {
        EXPECT_EQ(CreateFeatureExtractor(unknown), nullptr) << unknown;
    }
}

TEST(OcrFeatures, GradientOfVerticalBarIsHorizontal) {
    cv::Mat bar = cv::Mat::zeros(64, 64, CV_8UC1);
    bar(cv::Rect(28, 0, 8, 64)).setTo(255);
    OCRMatrixPtr f = CreateFeatureExtractor("GRA")->Extract(*FromMat(bar), nullptr);
    ASSERT_NE(f, nullptr);
    const float* v = f->As<float>();
    double along = 0, across = 0;
    for (int cellRow = 1; cellRow < 7; ++cellRow) {  // away from the bar's ends
        for (int cellCol = 0; cellCol < 8; ++cellCol) {
            for (int d = 0; d < 8; ++d) {
                // GRA's 512 values are 8 by 8 cells with 8 directions each; the test expects the
                // gradient of the bar's left and right edges only in directions 0 and 4, which lie
                // half a turn apart.
                const float value = v[(cellRow * 8 + cellCol) * 8 + d];
                (d == 0 || d == 4 ? along : across) += value;
            }
        }
    }
    EXPECT_GT(along, 0);
    // The sum over all other directions must be below a thousandth of that total.
    EXPECT_LT(across, 1e-3 * along);
}

TEST(OcrFeatures, PeripheralEmptyRowsCountFullWidth) {
    cv::Mat image = cv::Mat::zeros(64, 64, CV_8UC1);
    image(cv::Rect(10, 8, 20, 56)).setTo(255);  // rows 0..7 empty
    OCRMatrixPtr f = CreateFeatureExtractor("PPF")->Extract(*FromMat(image), nullptr);
    ASSERT_NE(f, nullptr);
    const int32_t* level1 = f->As<int32_t>();
    // PPF returns two rows of 32, so the second level starts 32 elements after the first.
    const int32_t* level2 = level1 + 32;
    // Band 0 covers rows 0 to 7, all empty, so each row counts all 64 columns: 8 × 64.
    EXPECT_EQ(level1[0], 8 * 64);  // left, band 0: eight empty rows
    EXPECT_EQ(level2[0], 0);
    EXPECT_EQ(level1[1], 8 * 10);  // left, band 1: ten columns before the ink
    // In band 1 (rows 8 to 15) the ink covers columns 10 to 29, which leaves 64 − 30 = 34
    // background columns per row after it.
    EXPECT_EQ(level2[1], 8 * 34);  // then the background after the ink
}

TEST(OcrFeatures, CrossLineCountsOnlyRunsOfThree) {
    cv::Mat image = cv::Mat::zeros(64, 64, CV_8UC1);
    image(cv::Rect(8, 8, 10, 1)).setTo(255);   // horizontal run of 10
    image(cv::Rect(40, 40, 2, 1)).setTo(255);  // too short anywhere
    OCRMatrixPtr f = CreateFeatureExtractor("CrossLine")->Extract(*FromMat(image), nullptr);
    ASSERT_NE(f, nullptr);
    const int32_t* c = f->As<int32_t>();
    int sums[4] = {};
    for (int d = 0; d < 4; ++d) {
        // Each of the four directions is a row of 64 counts in the 4 by 64 result.
        for (int i = 0; i < 64; ++i) sums[d] += c[d * 64 + i];
    }
    // Only the 10-pixel horizontal run counts, in direction 0; the 2-pixel run and the
    // single-pixel cross sections of both marks fall below the three-pixel minimum.
    EXPECT_EQ(sums[0], 10);
    EXPECT_EQ(sums[1] + sums[2] + sums[3], 0);
}

TEST(OcrFeatures, FftOfImpulseAndConstant) {
    std::vector<CComplex<float>> impulse(8), constant(8, CComplex<float>(1, 0));
    impulse[0] = CComplex<float>(1, 0);
    Fft(impulse);
    Fft(constant);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(impulse[i].Re(), 1, 1e-6);
        EXPECT_NEAR(impulse[i].Im(), 0, 1e-6);
        // An impulse turns into all ones, and a constant into its sum, 8, in bin 0 with zero
        // elsewhere, so the transform is not scaled.
        EXPECT_NEAR(constant[i].Magnitude(), i == 0 ? 8 : 0, 1e-5);
    }
    // A quarter-period cosine lands in bins 1 and 7 with the sign convention
    // of e^{-iωt}.
    std::vector<CComplex<float>> wave(4);
    wave[1] = CComplex<float>(1, 0);
    Fft(wave);
    // An impulse at t = 1 of 4 puts e^{-2πi·1·1/4} = −i in bin 1, so its imaginary part is −1.
    EXPECT_NEAR(wave[1].Im(), -1, 1e-6);
}

}  // namespace
}  // namespace velmora
