/*
 * Computes Gabor texture features: each orientation and wavelength gives a filtered image,
 * convolved through the DFT, that Gaussian weights pool into 64 grid values. The base class parses
 * the wavelength range from the name and builds the filter response. The magnitude extractor pools
 * the complex magnitude, while the other pools the positive and negative halves of the real
 * response separately. Output lengths follow from the wavelength count: the default 4, 6, 8 gives
 * 768 floats for GAB and 1536 for GBF.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/feature_extractor.h"

namespace velmora {

namespace {

constexpr int kGrid = 8;
constexpr int kOrientations = 4;
// Kernels grow with the wavelength; a template name asking for more is not
// a Gabor set this extractor can mean.
constexpr int kMaxWavelength = 32;
constexpr int kMaxWavelengths = 16;

// Filters the image with a kernel through the DFT; 'same'-sized result.
cv::Mat FilterByDft(const cv::Mat& image, const cv::Mat& kernel) {
    // Padding to at least image plus kernel minus one in each dimension makes the product of
    // spectra a linear convolution rather than a circular one; getOptimalDFTSize rounds up to a
    // size the DFT handles quickly.
    const int h = cv::getOptimalDFTSize(image.rows + kernel.rows - 1);
    const int w = cv::getOptimalDFTSize(image.cols + kernel.cols - 1);
    cv::Mat a = cv::Mat::zeros(h, w, CV_32F), b = cv::Mat::zeros(h, w, CV_32F);
    image.copyTo(a(cv::Rect(0, 0, image.cols, image.rows)));
    kernel.copyTo(b(cv::Rect(0, 0, kernel.cols, kernel.rows)));
    // The last argument tells cv::dft how many rows are nonzero, so it can skip the zero padding
    // below them.
    cv::dft(a, a, 0, image.rows);
    cv::dft(b, b, 0, kernel.rows);
    cv::mulSpectrums(a, b, a, 0);
    cv::dft(a, a, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    // The crop is offset by half the kernel so each output pixel lines up with its input pixel;
    // beyond the image edge the sum sees zeros.
    return a(cv::Rect(kernel.cols / 2, kernel.rows / 2, image.cols, image.rows)).clone();
}

// Gaussian-weighted sums over an 8 × 8 grid of blocks, each block widened by
// 2 pixels on its inner sides.
void Pool(const cv::Mat& response, float* out) {
    // Block sizes are whole pixels: on a 70-row image bh = 8, and rows 64 to 69 fall in no block.
    const int bh = response.rows / kGrid, bw = response.cols / kGrid;
    for (int by = 0; by < kGrid; ++by) {
        for (int bx = 0; bx < kGrid; ++bx) {
            // Worked case for bh = 8: block row 1 spans rows 6 to 17, centred at 12 with sigma 4,
            // so the widened margins get small weights.
            const int top = std::max(0, by * bh - (by > 0 ? 2 : 0));
            const int bottom = std::min(response.rows, (by + 1) * bh + (by < kGrid - 1 ? 2 : 0));
            const int left = std::max(0, bx * bw - (bx > 0 ? 2 : 0));
            const int right = std::min(response.cols, (bx + 1) * bw + (bx < kGrid - 1 ? 2 : 0));
            const double cy = (by + 0.5) * bh, cx = (bx + 0.5) * bw;
            const double sigma = std::max(1.0, std::max(bh, bw) / 2.0);
            double sum = 0;
            for (int r = top; r < bottom; ++r) {
                for (int c = left; c < right; ++c) {
                    const double dy = r + 0.5 - cy, dx = c + 0.5 - cx;
                    sum += response.at<float>(r, c) *
                           std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                }
            }
            *out++ = static_cast<float>(sum);
        }
    }
}

// Real and imaginary kernels of one orientation and wavelength; the real
// kernel is made to sum to zero so flat areas give no response.
void GaborKernels(double theta, int lambda, cv::Mat& re, cv::Mat& im) {
    // λ = 4 gives a 9 × 9 kernel with sigma 2, so along an axis the envelope has fallen to e^-2 at
    // the edge.
    const int side = static_cast<int>(2 * lambda + 1);
    const int half = side / 2;
    const double sigma = lambda / 2.0;
    re.create(side, side, CV_32F);
    im.create(side, side, CV_32F);
    for (int y = -half; y <= half; ++y) {
        for (int x = -half; x <= half; ++x) {
            const double xr = x * std::cos(theta) + y * std::sin(theta);
            const double yr = -x * std::sin(theta) + y * std::cos(theta);
            const double envelope = std::exp(-(xr * xr + yr * yr) / (2 * sigma * sigma));
            re.at<float>(y + half, x + half) =
                static_cast<float>(envelope * std::cos(2 * M_PI * xr / lambda));
            im.at<float>(y + half, x + half) =
                static_cast<float>(envelope * std::sin(2 * M_PI * xr / lambda));
        }
    }
    // The imaginary kernel, odd under point reflection, already sums to zero up to rounding.
    re -= cv::mean(re)[0];
}

}  // namespace

CGaborExtractorBase::CGaborExtractorBase(const std::string& name) {
    // Names of four characters or fewer, such as GAB:, keep the defaults.
    if (name.size() <= 4) {
        return;
    }
    const size_t colon = name.find(':');
    if (colon == std::string::npos) {
        return;
    }
    int values[3];
    const char* p = name.c_str() + colon + 1;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        // Each value must be 1 to 32, and a colon after it is skipped, so GAB:4:2:8 reads 4, 2 and
        // 8.
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < 1 || v > kMaxWavelength) {
            return;  // unreadable parameters keep the defaults
        }
        values[i] = static_cast<int>(v);
        p = (*end == ':') ? end + 1 : end;
    }
    // The range must ascend and hold at most 16 wavelengths: GAB:2:1:32 would give 31 and keeps
    // the defaults. The step is at least 1, so the division is defined.
    if (values[2] < values[0] || (values[2] - values[0]) / values[1] + 1 > kMaxWavelengths) {
        return;
    }
    m_first = values[0];
    m_step = values[1];
    m_last = values[2];
}

std::vector<int> CGaborExtractorBase::Wavelengths() const {
    std::vector<int> out;
    for (int l = m_first; l <= m_last; l += m_step) {
        out.push_back(l);
    }
    return out;
}

cv::Mat CGaborExtractorBase::Filter(const OCRMatrix& image, double theta, int lambda,
                                    bool magnitude) const {
    cv::Mat source;
    MatrixAsMat(image).convertTo(source, CV_32F);
    cv::Mat re, im;
    GaborKernels(theta, lambda, re, im);
    const cv::Mat real = FilterByDft(source, re);
    if (!magnitude) {
        return real;
    }
    const cv::Mat imag = FilterByDft(source, im);
    cv::Mat mag;
    cv::magnitude(real, imag, mag);
    return mag;
}

OCRMatrixPtr CGaborMagFeatureExtractorImp::Extract(const OCRMatrix& image, const void*) const {
    // Each side needs at least 8 pixels so that every pooling block has at least one row and one
    // column.
    if (image.type != kOcrByte || !image.HasStorage() || image.rows < kGrid || image.cols < kGrid) {
        return nullptr;
    }
    try {
        const std::vector<int> lambdas = Wavelengths();
        OCRMatrixPtr out = CreateMatrix(
            kOcrFloat, 1, static_cast<int32_t>(kGrid * kGrid * kOrientations * lambdas.size()));
        if (!out) {
            return nullptr;
        }
        float* f = out->As<float>();
        for (int k = 0; k < kOrientations; ++k) {
            for (int lambda : lambdas) {
                // Orientations are 0, π/4, π/2 and 3π/4; each response fills the next 64 floats.
                Pool(Filter(image, k * M_PI / 4, lambda, true), f);
                f += kGrid * kGrid;
            }
        }
        return out;
    } catch (const cv::Exception&) {
        return nullptr;
    }
}

OCRMatrixPtr CGaborBFeatureExtractorImp::Extract(const OCRMatrix& image, const void*) const {
    if (image.type != kOcrByte || !image.HasStorage() || image.rows < kGrid || image.cols < kGrid) {
        return nullptr;
    }
    try {
        const std::vector<int> lambdas = Wavelengths();
        OCRMatrixPtr out = CreateMatrix(
            kOcrFloat, 1, static_cast<int32_t>(kGrid * kGrid * 2 * kOrientations * lambdas.size()));
        if (!out) {
            return nullptr;
        }
        float* f = out->As<float>();
        for (int k = 0; k < kOrientations; ++k) {
            for (int lambda : lambdas) {
                const cv::Mat real = Filter(image, k * M_PI / 4, lambda, false);
                // Splitting by sign keeps opposite responses from cancelling when pooled; the
                // negative half goes into the 64 floats after the positive half.
                cv::Mat positive = cv::max(real, 0.0);
                cv::Mat negative = cv::max(-real, 0.0);
                Pool(positive, f);
                Pool(negative, f + kGrid * kGrid);
                f += 2 * kGrid * kGrid;
            }
        }
        return out;
    } catch (const cv::Exception&) {
        return nullptr;
    }
}

}  // namespace velmora
