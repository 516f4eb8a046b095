#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora::trainer {

// Training features of one class: one row of d floats per sample.
struct ClassSamples {
    cv::Mat rows;  // CV_32F, n × d
};

// Regularised LDA: within-class scatter shrunk towards its mean variance by
// `shrink`, then the k leading directions of the between-class scatter in
// the whitened space. Returns k × d doubles. Uses at most `scatterSamples`
// samples per class for the within-class scatter.
cv::Mat TrainProjection(const std::vector<ClassSamples>& classes, int k, double shrink,
                        int scatterSamples);

// One class of the quadratic discriminant before calibration:
// g = (‖y − mean‖² + Σ wⱼ·(φⱼ·(y − mean))²) / delta + c.
struct MqdfClass {
    cv::Mat mean;          // k × 1 doubles
    cv::Mat eigenvectors;  // m × k doubles
    cv::Mat weights;       // 1 × m doubles
    double delta = 1;
    double c = 0;
};

// Projects each class's samples and fits its m principal axes. δ is common
// to all classes: the mean of the classes' minor eigenvalues (too few
// samples per class to estimate it per class). Runs on `threads` threads.
// deltaScale multiplies that mean: a larger δ trusts the few samples' minor
// axes less.
std::vector<MqdfClass> TrainMqdf(const std::vector<ClassSamples>& classes,
                                 const cv::Mat& projection, int m, double deltaScale, int threads);

// Writes the template: header, normalizer LN, features GRA, distance L2,
// projection, then one record per class. δ and c are stored as
// delta / scale and scale·c + shift, which turns every discriminant g into
// scale·g + shift. False when the file cannot be written.
bool WriteTemplate(const std::string& path, const std::string& extractor, const cv::Mat& projection,
                   const std::vector<MqdfClass>& models, const std::vector<std::string>& labels,
                   double scale, double shift);

}  // namespace velmora::trainer
