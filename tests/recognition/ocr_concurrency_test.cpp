/*
 * Checks that one loaded classifier gives the same results when several threads share it. A
 * synthetic template of 300 scribble classes is written to a temporary file and then loaded.
 * Sixty-one images are first rated on the main thread, which records ten candidates for each. Then
 * two and four threads rate the same images at once, and each thread counts in its own slot how
 * often a label or distance differs from the recorded one.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "recognition/classifier_loader.h"
#include "support/temp_dir.h"
#include "template_builder.h"

namespace velmora {
namespace {

using test::TemplateBuilder;

// Random strokes, circles and dots: a different "character" for every seed.
cv::Mat Scribble(uint32_t seed) {
    std::mt19937 random(seed);
    // Coordinates from 2 to 45 keep every stroke inside the 48 by 48 image; widths run from 1 to
    // 4, so the circle's radius, three times a width, runs from 3 to 12.
    std::uniform_int_distribution<int> coord(2, 45), width(1, 4);
    cv::Mat image = cv::Mat::zeros(48, 48, CV_8UC1);
    for (int s = 0; s < 4; ++s) {
        cv::line(image, {coord(random), coord(random)}, {coord(random), coord(random)},
                 cv::Scalar(255), width(random), cv::LINE_AA);
    }
    cv::circle(image, {coord(random), coord(random)}, width(random) * 3, cv::Scalar(180), 2);
    return image;
}

// A classifier of 300 classes over gradient features projected to 24
// dimensions, each mean the projected feature of a scribble, so the coarse
// stage meets the close calls a real template gives.
std::string ScribbleTemplate() {
    // The 24 by 512 projection has to match the GRA extractor's 1 by 512 output, because each
    // class mean is the projection applied to that feature.
    constexpr int kDim = 24, kFeature = 512, kClasses = 300;
    // A fixed seed builds the same projection, means and noise on every run.
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> projection(static_cast<size_t>(kDim) * kFeature);
    for (double& v : projection) {
        v = normal(random) * 0.05;
    }
    TemplateBuilder b;
    b.Token("NEW:RLDA_PLUS_MQDF").Token("-N").Token("LN").Token("-F").Token("GRA");
    b.Token("-S").Token("L2").Token("-TRS").Doubles(kDim, kFeature, projection);
    const auto normalizer = CreateNormalizer("LN");
    const auto extractor = CreateFeatureExtractor("GRA");
    for (int c = 0; c < kClasses; ++c) {
        OCRMatrixPtr feature =
            extractor->Extract(*normalizer->Normalize(*MatrixFromMat(Scribble(c))), nullptr);
        std::vector<double> mean(kDim, 0.0);
        for (int r = 0; r < kDim; ++r) {
            for (int k = 0; k < kFeature; ++k) {
                mean[r] +=
                    projection[static_cast<size_t>(r) * kFeature + k] * feature->As<float>()[k];
            }
            // Unit noise on each dimension keeps a mean from sitting exactly on its scribble's
            // projection.
            mean[r] += normal(random);
        }
        std::vector<double> eigenvector(kDim, 0.0);
        // Each class gets one eigenvector: the unit vector along axis c mod 24.
        eigenvector[c % kDim] = 1.0;
        // A label is the upper-case letter c / 26, the lower-case letter c mod 26 and the suffix c
        // / 676, which is 0 for every class below 300; class 27 becomes "Bb0", so all 300 labels
        // differ.
        const char label[3] = {static_cast<char>('A' + c / 26 % 26),
                               static_cast<char>('a' + c % 26), 0};
        b.MqdfClass(label + std::to_string(c / 676), mean, 1, eigenvector, {0.3}, 1.0 + c % 7,
                    0.1 * (c % 3));
    }
    return b.Bytes();
}

// One loaded classifier rated from several threads at once gives every
// character exactly the candidates it gives on one thread.
TEST(OcrConcurrency, ThreadsShareOneClassifier) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "t.tpl", ScribbleTemplate());
    const std::unique_ptr<COCRInterface> classifier = LoadClassifier((dir / "t.tpl").string());
    ASSERT_NE(classifier, nullptr);

    std::vector<cv::Mat> images;
    for (uint32_t seed = 1000; seed < 1060; ++seed) {
        images.push_back(Scribble(seed));
    }
    // Seed 7 gives the scribble that class 7's mean was built from.
    images.push_back(Scribble(7));  // one a class was made from
    std::vector<std::vector<OcrCandidate>> expected(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // These single-threaded results are the reference, and each must hold the full ten
        // candidates.
        ASSERT_TRUE(classifier->Recognize(images[i], 10, expected[i])) << i;
        ASSERT_EQ(expected[i].size(), 10u);
    }

    for (const int threadCount : {2, 4}) {
        // Each thread writes only its own counter, so the counters need no lock.
        std::vector<int> mismatches(static_cast<size_t>(threadCount), 0);
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < threadCount; ++t) {
                threads.emplace_back([&, t] {
                    std::vector<OcrCandidate> out;
                    // Each thread starts elsewhere, so different images are
                    // rated at the same moment.
                    for (size_t round = 0; round < 3 * images.size(); ++round) {
                        // With 61 images, thread 1 starts at image 17, thread 2 at 34 and thread 3
                        // at 51; each makes 183 ratings, three passes.
                        const size_t i = (round + static_cast<size_t>(t) * 17) % images.size();
                        const bool ok = classifier->Recognize(images[i], 10, out);
                        bool same = ok && out.size() == expected[i].size();
                        for (size_t k = 0; same && k < out.size(); ++k) {
                            // Distances must equal the reference exactly, not just come close.
                            same = out[k].label == expected[i][k].label &&
                                   out[k].distance == expected[i][k].distance;
                        }
                        mismatches[static_cast<size_t>(t)] += !same;
                    }
                });
            }
        }
        for (int t = 0; t < threadCount; ++t) {
            EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0)
                << threadCount << " threads, thread " << t;
        }
    }
}

}  // namespace
}  // namespace velmora
