#include "recognition/gaussian_threshold.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

// OpenCV's own Gaussian kernel for `size` taps with the sigma it derives
// from the size (sigma 0), as the floats its blur multiplies with.
std::vector<float> OpenCvKernel(int size) {
    const cv::Mat kernel = cv::getGaussianKernel(size, 0, CV_32F);
    return std::vector<float>(kernel.ptr<float>(), kernel.ptr<float>() + size);
}

// Blurs `grey` (8-bit, one channel) with `kernel` in both directions, border
// replicated, into `blurred`: floats, as wide as `grey` rounded up to 8
// columns; the columns past its width hold values nobody reads.
//
// The row pass adds the taps from left to right, each with one fused
// multiply-add; the column pass starts from the centre row times the
// centre tap and then adds, for each distance, the sum of the two rows at
// that distance times their tap, again fused. That is OpenCV's order for
// float images and kernels longer than 5 taps, so the floats are identical.
__attribute__((target("avx2,fma"))) void BlurAvx2(const cv::Mat& grey,
                                                  const std::vector<float>& kernel,
                                                  cv::Mat& blurred) {
    const int rows = grey.rows;
    const int cols = grey.cols;
    const int stride = (cols + 7) / 8 * 8;
    const int taps = static_cast<int>(kernel.size());
    const int radius = taps / 2;
    const float* k = kernel.data();

    std::vector<float> rowSums(static_cast<size_t>(rows) * stride);
    // One source row with `radius` replicated pixels in front and enough
    // behind for the last block of 8 outputs.
    std::vector<float> line(static_cast<size_t>(stride) + 2 * radius);
    for (int y = 0; y < rows; ++y) {
        const uchar* src = grey.ptr<uchar>(y);
        float* padded = line.data();
        for (int i = 0; i < radius; ++i) padded[i] = src[0];
        for (int x = 0; x < cols; ++x) padded[radius + x] = src[x];
        for (int i = radius + cols; i < stride + 2 * radius; ++i) padded[i] = src[cols - 1];

        float* out = rowSums.data() + static_cast<size_t>(y) * stride;
        int x = 0;
        // Four independent blocks at a time hide the latency of the chain
        // of fused adds each output lane has to run in order.
        for (; x + 32 <= stride; x += 32) {
            __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
            __m256 s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
            const float* p = padded + x;
            for (int i = 0; i < taps; ++i) {
                const __m256 f = _mm256_set1_ps(k[i]);
                s0 = _mm256_fmadd_ps(_mm256_loadu_ps(p + i), f, s0);
                s1 = _mm256_fmadd_ps(_mm256_loadu_ps(p + i + 8), f, s1);
                s2 = _mm256_fmadd_ps(_mm256_loadu_ps(p + i + 16), f, s2);
                s3 = _mm256_fmadd_ps(_mm256_loadu_ps(p + i + 24), f, s3);
            }
            _mm256_storeu_ps(out + x, s0);
            _mm256_storeu_ps(out + x + 8, s1);
            _mm256_storeu_ps(out + x + 16, s2);
            _mm256_storeu_ps(out + x + 24, s3);
        }
        for (; x < stride; x += 8) {
            __m256 s = _mm256_setzero_ps();
            for (int i = 0; i < taps; ++i) {
                s = _mm256_fmadd_ps(_mm256_loadu_ps(padded + x + i), _mm256_set1_ps(k[i]), s);
            }
            _mm256_storeu_ps(out + x, s);
        }
    }

    blurred.create(rows, stride, CV_32FC1);
    std::vector<const float*> above(radius + 1), below(radius + 1);
    const __m256 zero = _mm256_setzero_ps();
    for (int y = 0; y < rows; ++y) {
        for (int d = 0; d <= radius; ++d) {
            above[d] = rowSums.data() + static_cast<size_t>(std::max(y - d, 0)) * stride;
            below[d] = rowSums.data() + static_cast<size_t>(std::min(y + d, rows - 1)) * stride;
        }
        const float* centre = k + radius;
        float* out = blurred.ptr<float>(y);
        int x = 0;
        for (; x + 32 <= stride; x += 32) {
            const __m256 f = _mm256_set1_ps(centre[0]);
            __m256 s0 = _mm256_fmadd_ps(_mm256_loadu_ps(below[0] + x), f, zero);
            __m256 s1 = _mm256_fmadd_ps(_mm256_loadu_ps(below[0] + x + 8), f, zero);
            __m256 s2 = _mm256_fmadd_ps(_mm256_loadu_ps(below[0] + x + 16), f, zero);
            __m256 s3 = _mm256_fmadd_ps(_mm256_loadu_ps(below[0] + x + 24), f, zero);
            for (int d = 1; d <= radius; ++d) {
                const __m256 g = _mm256_set1_ps(centre[d]);
                const float* a = above[d] + x;
                const float* b = below[d] + x;
                s0 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(b), _mm256_loadu_ps(a)), g, s0);
                s1 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(b + 8), _mm256_loadu_ps(a + 8)),
                                     g, s1);
                s2 = _mm256_fmadd_ps(
                    _mm256_add_ps(_mm256_loadu_ps(b + 16), _mm256_loadu_ps(a + 16)), g, s2);
                s3 = _mm256_fmadd_ps(
                    _mm256_add_ps(_mm256_loadu_ps(b + 24), _mm256_loadu_ps(a + 24)), g, s3);
            }
            _mm256_storeu_ps(out + x, s0);
            _mm256_storeu_ps(out + x + 8, s1);
            _mm256_storeu_ps(out + x + 16, s2);
            _mm256_storeu_ps(out + x + 24, s3);
        }
        for (; x < stride; x += 8) {
            __m256 s =
                _mm256_fmadd_ps(_mm256_loadu_ps(below[0] + x), _mm256_set1_ps(centre[0]), zero);
            for (int d = 1; d <= radius; ++d) {
                const __m256 pair =
                    _mm256_add_ps(_mm256_loadu_ps(below[d] + x), _mm256_loadu_ps(above[d] + x));
                s = _mm256_fmadd_ps(pair, _mm256_set1_ps(centre[d]), s);
            }
            _mm256_storeu_ps(out + x, s);
        }
    }
}

// Compares one probe image blurred by OpenCV (the float blur inside its
// adaptive threshold) with ours, float for float. Run once: a processor
// that makes OpenCV pick other vector code, or an OpenCV that sums in
// another order, fails it and then OpenCV does all the work.
bool OwnBlurMatchesOpenCv() {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return false;
    // Odd sizes, fewer rows than taps and a width that is no multiple of
    // any vector length, so OpenCV's scalar tails and borders take part.
    constexpr int kTaps = 31;
    cv::Mat probe(23, 77, CV_8UC1);
    cv::RNG rng(0x5eed);
    rng.fill(probe, cv::RNG::UNIFORM, 0, 256);
    cv::Mat probeFloat, reference;
    probe.convertTo(probeFloat, CV_32F);
    cv::GaussianBlur(probeFloat, reference, cv::Size(kTaps, kTaps), 0, 0,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::Mat ours;
    BlurAvx2(probe, OpenCvKernel(kTaps), ours);
    for (int y = 0; y < probe.rows; ++y) {
        if (std::memcmp(reference.ptr<float>(y), ours.ptr<float>(y), sizeof(float) * probe.cols) !=
            0) {
            return false;
        }
    }
    return true;
}

bool OwnBlurUsable() {
    static const bool usable = OwnBlurMatchesOpenCv();
    return usable;
}

// Rounds the blur to the nearest integer, ties to even as OpenCV's float to
// 8-bit conversion does, and keeps the pixels brighter than that mean minus
// the constant.
__attribute__((target("avx2,fma"))) void CompareAvx2(const cv::Mat& grey, const cv::Mat& blurred,
                                                     int offset, cv::Mat& out) {
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* src = grey.ptr<uchar>(y);
        const float* mean = blurred.ptr<float>(y);
        uchar* dst = out.ptr<uchar>(y);
        int x = 0;
        // src - mean > -offset, i.e. src + offset > mean, all in 32-bit
        // integers.
        const __m256i shift = _mm256_set1_epi32(offset);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i top = _mm256_set1_epi32(255);
        for (; x + 8 <= grey.cols; x += 8) {
            const __m256i m = _mm256_min_epi32(
                _mm256_max_epi32(_mm256_cvtps_epi32(_mm256_loadu_ps(mean + x)), zero), top);
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x));
            const __m256i s = _mm256_add_epi32(_mm256_cvtepu8_epi32(bytes), shift);
            const __m256i keep = _mm256_cmpgt_epi32(s, m);
            // Every lane is 0 or -1: pack to bytes 0x00 or 0xFF.
            const __m256i words = _mm256_packs_epi32(keep, keep);
            const __m256i packed = _mm256_packs_epi16(words, words);
            const uint32_t low = static_cast<uint32_t>(_mm256_extract_epi32(packed, 0));
            const uint32_t high = static_cast<uint32_t>(_mm256_extract_epi32(packed, 4));
            std::memcpy(dst + x, &low, 4);
            std::memcpy(dst + x + 4, &high, 4);
        }
        for (; x < grey.cols; ++x) {
            const int m = std::clamp(static_cast<int>(std::nearbyint(mean[x])), 0, 255);
            dst[x] = src[x] + offset > m ? 255 : 0;
        }
    }
}

}  // namespace

bool GaussianThresholdIsOwnPath(const cv::Mat& grey, int block) {
    return grey.type() == CV_8UC1 && grey.rows > 1 && grey.cols > 1 && block > 5 &&
           block % 2 == 1 && OwnBlurUsable();
}

bool GaussianThresholdMean(const cv::Mat& grey, int block, cv::Mat& blurred) {
    if (!GaussianThresholdIsOwnPath(grey, block)) return false;
    cv::Mat padded;
    BlurAvx2(grey, OpenCvKernel(block), padded);
    blurred = padded.colRange(0, grey.cols);
    return true;
}

void GaussianAdaptiveThreshold(const cv::Mat& grey, cv::Mat& out, int block, double constant) {
    if (!GaussianThresholdIsOwnPath(grey, block)) {
        cv::adaptiveThreshold(grey, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              block, constant);
        return;
    }
    cv::Mat blurred;
    BlurAvx2(grey, OpenCvKernel(block), blurred);
    // OpenCV rounds the constant up for THRESH_BINARY. Pixel and mean differ
    // by at most 255, so a larger constant decides no more than 256 does.
    const int offset = static_cast<int>(std::clamp(std::ceil(constant), -256.0, 256.0));
    // Like OpenCV, write into the caller's image when it has the right size
    // and type; when that is `grey` itself (in place), through a copy, as
    // the comparison still reads `grey`.
    const cv::Mat source = grey;
    out.create(source.size(), CV_8UC1);
    if (out.data == source.data) {
        cv::Mat result(source.size(), CV_8UC1);
        CompareAvx2(source, blurred, offset, result);
        result.copyTo(out);
    } else {
        CompareAvx2(source, blurred, offset, out);
    }
}

}  // namespace velmora
