#include "recognition/gaussian_threshold.h"

// The own blur is AVX2 code; other processors leave the work to OpenCV.
#if defined(__x86_64__) || defined(__i386__)
#define VELMORA_OWN_BLUR 1
#include <immintrin.h>
#else
#define VELMORA_OWN_BLUR 0
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Where the blur goes: the float means themselves (`means`, grey's size),
// or straight into the thresholded page (`binary`, with `offset`).
struct BlurTarget {
    cv::Mat* means = nullptr;
    cv::Mat* binary = nullptr;
    int offset = 0;
};

#if VELMORA_OWN_BLUR

// Rounds `count` blurred values to integers, ties to even as OpenCV's
// float to 8-bit conversion does, and keeps the pixels brighter than that
// mean minus the constant: src - mean > -offset, i.e. src + offset > mean.
__attribute__((target("avx2,fma"))) void ThresholdAvx2(const uchar* src, const float* mean,
                                                       int count, int offset, uchar* dst) {
    const __m256i shift = _mm256_set1_epi32(offset);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i m = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_cvtps_epi32(_mm256_loadu_ps(mean + x)), zero), top);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x));
        const __m256i keep =
            _mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_cvtepu8_epi32(bytes), shift), m);
        // Every lane is 0 or -1: pack to bytes 0x00 or 0xFF.
        const __m256i words = _mm256_packs_epi32(keep, keep);
        const __m256i packed = _mm256_packs_epi16(words, words);
        const auto low = static_cast<uint32_t>(_mm256_extract_epi32(packed, 0));
        const auto high = static_cast<uint32_t>(_mm256_extract_epi32(packed, 4));
        std::memcpy(dst + x, &low, 4);
        std::memcpy(dst + x + 4, &high, 4);
    }
    for (; x < count; ++x) {
        const int m = std::clamp(static_cast<int>(std::nearbyint(mean[x])), 0, 255);
        dst[x] = src[x] + offset > m ? 255 : 0;
    }
}

// Blurs `grey` (8-bit, one channel) with `kernel` in both directions, border
// replicated.
//
// The row pass adds the taps from left to right, each with one fused
// multiply-add; the column pass starts from the centre row times the
// centre tap and then adds, for each distance, the sum of the two rows at
// that distance times their tap, again fused. That is OpenCV's order for
// float images and kernels longer than 5 taps, so the floats are identical.
//
// The page goes by strips of 64 columns, top to bottom: a strip's row sums
// (rows x 256 bytes) stay in the cache for its column pass, and no
// page-sized float image is ever written (fresh pages cost more than the
// arithmetic here). `binary` may be `grey` itself: a pixel is read just
// before it is overwritten, and the row passes read a copy.
__attribute__((target("avx2,fma"))) void BlurAvx2(const cv::Mat& grey,
                                                  const std::vector<float>& kernel,
                                                  const BlurTarget& target) {
    constexpr int kBlocks = 8;
    constexpr int kStrip = 8 * kBlocks;
    const int rows = grey.rows;
    const int cols = grey.cols;
    const int taps = static_cast<int>(kernel.size());
    const int radius = taps / 2;
    const float* k = kernel.data();

    // The page with `radius` replicated pixels left and right, and room for
    // the last strip and the last group of 8 converted pixels.
    const int lineLength = (kStrip + 2 * radius + 7) / 8 * 8;
    const int width = cols + lineLength;
    const std::unique_ptr<uchar[]> padded(new uchar[static_cast<size_t>(rows) * width]);
    for (int y = 0; y < rows; ++y) {
        const uchar* src = grey.ptr<uchar>(y);
        uchar* row = padded.get() + static_cast<size_t>(y) * width;
        std::memset(row, src[0], radius);
        std::memcpy(row + radius, src, cols);
        std::memset(row + radius + cols, src[cols - 1], width - radius - cols);
    }

    const std::unique_ptr<float[]> line(new float[lineLength]);
    const std::unique_ptr<float[]> sums(new float[static_cast<size_t>(rows) * kStrip]);
    // Row `i` of the strip's row sums, replicated beyond the top and bottom,
    // for i in [-radius, rows + radius).
    std::vector<const float*> rowAt(static_cast<size_t>(rows) + 2 * radius);
    for (int i = -radius; i < rows + radius; ++i) {
        rowAt[i + radius] = sums.get() + static_cast<size_t>(std::clamp(i, 0, rows - 1)) * kStrip;
    }
    const float* centre = k + radius;
    const __m256 zero = _mm256_setzero_ps();
    alignas(32) float strip[kStrip];

    for (int x0 = 0; x0 < cols; x0 += kStrip) {
        for (int y = 0; y < rows; ++y) {
            const uchar* src = padded.get() + static_cast<size_t>(y) * width + x0;
            for (int i = 0; i < lineLength; i += 8) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
                _mm256_storeu_ps(line.get() + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
            }
            // Independent blocks of 8 hide the latency of the chain of
            // fused adds each output has to run in order.
            __m256 acc[kBlocks];
#pragma GCC unroll 8
            for (int j = 0; j < kBlocks; ++j) acc[j] = zero;
            const float* p = line.get();
            for (int i = 0; i < taps; ++i) {
                const __m256 f = _mm256_set1_ps(k[i]);
#pragma GCC unroll 8
                for (int j = 0; j < kBlocks; ++j) {
                    acc[j] = _mm256_fmadd_ps(_mm256_loadu_ps(p + i + 8 * j), f, acc[j]);
                }
            }
            float* out = sums.get() + static_cast<size_t>(y) * kStrip;
#pragma GCC unroll 8
            for (int j = 0; j < kBlocks; ++j) _mm256_storeu_ps(out + 8 * j, acc[j]);
        }

        const int count = std::min(kStrip, cols - x0);
        for (int y = 0; y < rows; ++y) {
            const float* const* row = rowAt.data() + y + radius;
            const __m256 f = _mm256_set1_ps(centre[0]);
            __m256 acc[kBlocks];
#pragma GCC unroll 8
            for (int j = 0; j < kBlocks; ++j) {
                acc[j] = _mm256_fmadd_ps(_mm256_loadu_ps(row[0] + 8 * j), f, zero);
            }
            for (int d = 1; d <= radius; ++d) {
                const __m256 g = _mm256_set1_ps(centre[d]);
                const float* a = row[-d];
                const float* b = row[d];
#pragma GCC unroll 8
                for (int j = 0; j < kBlocks; ++j) {
                    const __m256 pair =
                        _mm256_add_ps(_mm256_loadu_ps(b + 8 * j), _mm256_loadu_ps(a + 8 * j));
                    acc[j] = _mm256_fmadd_ps(pair, g, acc[j]);
                }
            }
#pragma GCC unroll 8
            for (int j = 0; j < kBlocks; ++j) _mm256_store_ps(strip + 8 * j, acc[j]);
            if (target.means) {
                std::memcpy(target.means->ptr<float>(y) + x0, strip, sizeof(float) * count);
            }
            if (target.binary) {
                ThresholdAvx2(grey.ptr<uchar>(y) + x0, strip, count, target.offset,
                              target.binary->ptr<uchar>(y) + x0);
            }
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
    cv::Mat ours(probe.size(), CV_32FC1);
    BlurTarget target;
    target.means = &ours;
    BlurAvx2(probe, OpenCvKernel(kTaps), target);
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

#else

bool OwnBlurUsable() { return false; }

void BlurAvx2(const cv::Mat&, const std::vector<float>&, const BlurTarget&) {}

#endif

}  // namespace

bool GaussianThresholdIsOwnPath(const cv::Mat& grey, int block) {
    return grey.type() == CV_8UC1 && grey.rows > 1 && grey.cols > 1 && block > 5 &&
           block % 2 == 1 && OwnBlurUsable();
}

bool GaussianThresholdMean(const cv::Mat& grey, int block, cv::Mat& blurred) {
    if (!GaussianThresholdIsOwnPath(grey, block)) return false;
    cv::Mat means(grey.size(), CV_32FC1);
    BlurTarget target;
    target.means = &means;
    BlurAvx2(grey, OpenCvKernel(block), target);
    blurred = means;
    return true;
}

void GaussianAdaptiveThreshold(const cv::Mat& grey, cv::Mat& out, int block, double constant) {
    // A constant that is not a number has no integer to round to here.
    if (!GaussianThresholdIsOwnPath(grey, block) || std::isnan(constant)) {
        cv::adaptiveThreshold(grey, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              block, constant);
        return;
    }
    // OpenCV rounds the constant up for THRESH_BINARY. Pixel and mean differ
    // by at most 255, so a larger constant decides no more than 256 does.
    BlurTarget target;
    target.offset = static_cast<int>(std::clamp(std::ceil(constant), -256.0, 256.0));
    // Like OpenCV, write into the caller's image when it has the right size
    // and type, even when that is `grey` itself.
    const cv::Mat source = grey;
    out.create(source.size(), CV_8UC1);
    target.binary = &out;
    BlurAvx2(source, OpenCvKernel(block), target);
}

}  // namespace velmora
