/*
 * Trains a two-stage character classifier template and writes it to disk. TrainProjection builds a
 * regularised LDA matrix from per-class sample rows. TrainMqdf passes every sample through that
 * matrix and fits, per class, a mean, leading eigenvectors, weights and a log-determinant term
 * around one shared δ. WriteTemplate then stores the projection followed by one record per class.
 * The same projection must go to both TrainMqdf and WriteTemplate, and labels must run parallel to
 * models.
 */
#include "rlda_mqdf.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "recognition/file_operator.h"
#include "recognition/ocr_matrix.h"

namespace velmora::trainer {

cv::Mat TrainProjection(const std::vector<ClassSamples>& classes, int k, double shrink,
                        int scatterSamples) {
    // classes must not be empty, and every class is taken to have the same column count d.
    const int d = classes.front().rows.cols;
    // Class means and the mean of means (each class counts once).
    cv::Mat means(static_cast<int>(classes.size()), d, CV_64F);
    for (size_t c = 0; c < classes.size(); ++c) {
        cv::Mat mean;
        cv::reduce(classes[c].rows, mean, 0, cv::REDUCE_AVG, CV_64F);
        mean.copyTo(means.row(static_cast<int>(c)));
    }
    cv::Mat globalMean;
    cv::reduce(means, globalMean, 0, cv::REDUCE_AVG, CV_64F);

    // Within-class scatter from a bounded number of samples per class, in
    // blocks to keep the float matrix small.
    cv::Mat sw = cv::Mat::zeros(d, d, CV_64F);
    // Counts the samples that actually enter sw, so the scatter can be averaged over them.
    int64_t used = 0;
    cv::Mat block;
    // Adds blockᵀ·block to sw in doubles, then releases block so the next push_back starts a fresh
    // block.
    auto flush = [&]() {
        if (block.empty()) {
            return;
        }
        cv::Mat part;
        cv::mulTransposed(block, part, true, cv::noArray(), 1.0, CV_64F);
        sw += part;
        block.release();
    };
    for (size_t c = 0; c < classes.size(); ++c) {
        const int n = std::min(scatterSamples, classes[c].rows.rows);
        // A class with fewer than two usable rows adds nothing; for example, a one-sample class is
        // skipped.
        if (n < 2) {
            continue;
        }
        cv::Mat mean32;
        means.row(static_cast<int>(c)).convertTo(mean32, CV_32F);
        // Takes the first n rows of the class, not a random subset.
        cv::Mat centred = classes[c].rows.rowRange(0, n) - cv::repeat(mean32, n, 1);
        block.push_back(centred);
        used += n;
        // Flushing past 20000 rows caps the float block at about 20000 × d values.
        if (block.rows > 20000) {
            flush();
        }
    }
    flush();
    // The floor of 1 avoids dividing by zero when every class was skipped.
    sw /= static_cast<double>(std::max<int64_t>(1, used));
    const double meanVar = cv::trace(sw)[0] / d;
    // With shrink 0.1, sw keeps 90% of itself and gains 0.1·meanVar on the diagonal; shrink 1
    // leaves a scaled identity.
    sw = (1 - shrink) * sw + shrink * meanVar * cv::Mat::eye(d, d, CV_64F);

    cv::Mat centredMeans = means - cv::repeat(globalMean, means.rows, 1);
    cv::Mat sb;
    // Each class mean counts with weight 1/C, where C is the number of classes.
    cv::mulTransposed(centredMeans, sb, true, cv::noArray(), 1.0 / means.rows, CV_64F);

    // Whitening by the regularised within-class scatter.
    cv::Mat values, vectors;
    cv::eigen(sw, values, vectors);  // rows of vectors are eigenvectors
    cv::Mat whitening(d, d, CV_64F);
    for (int i = 0; i < d; ++i) {
        // The 1e-12 floor keeps zero or slightly negative eigenvalues from breaking the square
        // root; whitening·sw·whiteningᵀ then comes out close to identity.
        whitening.row(i) = vectors.row(i) / std::sqrt(std::max(values.at<double>(i), 1e-12));
    }
    cv::Mat sbWhite = whitening * sb * whitening.t();
    // Rounding in the triple product can leave small asymmetries, so the matrix is averaged with
    // its transpose before cv::eigen.
    sbWhite = (sbWhite + sbWhite.t()) * 0.5;
    cv::Mat bValues, bVectors;
    cv::eigen(sbWhite, bValues, bVectors);
    // k must not exceed d; the k leading whitened directions are mapped back to the input space.
    return bVectors.rowRange(0, k) * whitening;
}

std::vector<MqdfClass> TrainMqdf(const std::vector<ClassSamples>& classes,
                                 const cv::Mat& projection, int m, double deltaScale, int threads) {
    const int k = projection.rows;
    std::vector<MqdfClass> models(classes.size());
    std::vector<double> minor(classes.size(), 0.0);
    std::vector<cv::Mat> allValues(classes.size());
    cv::Mat projT;
    projection.convertTo(projT, CV_64F);
    projT = projT.t();
    // Thread t takes classes t, t+threads, …, so each thread writes disjoint entries of models,
    // minor and allValues.
    auto work = [&](size_t first, size_t step) {
        for (size_t c = first; c < classes.size(); c += step) {
            cv::Mat x;
            classes[c].rows.convertTo(x, CV_64F);
            cv::Mat y = x * projT;  // n × k
            cv::Mat mean;
            cv::reduce(y, mean, 0, cv::REDUCE_AVG, CV_64F);
            cv::Mat centred = y - cv::repeat(mean, y.rows, 1);
            cv::Mat cov;
            // Divides by n−1; the max keeps a one-sample class from dividing by zero.
            cv::mulTransposed(centred, cov, true, cv::noArray(), 1.0 / std::max(1, y.rows - 1),
                              CV_64F);
            cv::Mat values, vectors;
            cv::eigen(cov, values, vectors);
            MqdfClass& model = models[c];
            model.mean = mean.t();
            model.eigenvectors = vectors.rowRange(0, m).clone();
            allValues[c] = values;
            double rest = 0;
            for (int i = m; i < k; ++i) {
                rest += std::max(0.0, values.at<double>(i));
            }
            minor[c] = rest / (k - m);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back(work, static_cast<size_t>(t), static_cast<size_t>(threads));
    }
    for (std::thread& t : pool) {
        t.join();
    }
    double delta = 0;
    for (double v : minor) {
        delta += v;
    }
    // δ is the mean of all classes' minor values times deltaScale, with a floor of 1e-6.
    delta = std::max(1e-6, deltaScale * delta / static_cast<double>(minor.size()));
    for (size_t c = 0; c < models.size(); ++c) {
        MqdfClass& model = models[c];
        model.delta = delta;
        model.weights.create(1, m, CV_64F);
        double logDet = 0;
        for (int j = 0; j < m; ++j) {
            // Clamping λ to at least δ keeps every weight in (−1, 0] and every log term at or
            // above zero. With δ=2 and λ=8, the weight is −0.75 and log 4 is added.
            const double lambda = std::max(allValues[c].at<double>(j), delta);
            model.weights.at<double>(0, j) = delta / lambda - 1.0;
            logDet += std::log(lambda / delta);
        }
        model.c = logDet;
    }
    return models;
}

namespace {

bool WriteMat(CFileOperator& file, const cv::Mat& mat) {
    cv::Mat doubles;
    mat.convertTo(doubles, CV_64F);
    OCRMatrixPtr m = MatrixFromMat(doubles);
    // True only when the conversion yields a matrix and WriteMatrix returns 0.
    return m && file.WriteMatrix(*m) == 0;
}

bool WriteScalar(CFileOperator& file, double v) {
    return WriteMat(file, cv::Mat(1, 1, CV_64F, cv::Scalar(v)));
}

}  // namespace

bool WriteTemplate(const std::string& path, const std::string& extractor, const cv::Mat& projection,
                   const std::vector<MqdfClass>& models, const std::vector<std::string>& labels,
                   double scale, double shift) {
    std::unique_ptr<CFileOperator> file = CreateFileOperator("Cmm");
    if (!file || file->Open(path, true) != 0) {
        return false;
    }
    // The && chain stops at the first write that fails.
    bool ok = file->WriteString("NEW:RLDA_PLUS_MQDF") == 0 && file->WriteString("-N") == 0 &&
              file->WriteString("LN") == 0 && file->WriteString("-F") == 0 &&
              file->WriteString(extractor) == 0 && file->WriteString("-S") == 0 &&
              file->WriteString("L2") == 0 && file->WriteString("-TRS") == 0 &&
              WriteMat(*file, projection);
    for (size_t c = 0; ok && c < models.size(); ++c) {
        const MqdfClass& model = models[c];
        // labels must hold at least as many entries as models.
        ok = file->WriteString("+" + labels[c]) == 0 && WriteMat(*file, model.mean) &&
             WriteMat(*file, model.eigenvectors) && WriteMat(*file, model.weights) &&
             WriteScalar(*file, model.delta / scale) && WriteScalar(*file, scale * model.c + shift);
    }
    // Runs on every path after a successful Open, including after a failed write.
    file->Close();
    return ok;
}

}  // namespace velmora::trainer
