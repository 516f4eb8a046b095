// The barcode scan's Gaussian adaptive threshold (block 131, constant 30):
// OpenCV's cv::adaptiveThreshold beside our own path, which gives the same
// pixels, on a noisy page of the sizes the ZXing QR samples have.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "recognition/gaussian_threshold.h"

namespace {

cv::Mat Page(int width, int height) {
    cv::Mat page(height, width, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(page, cv::RNG::UNIFORM, 0, 256);
    return page;
}

void OpenCv(benchmark::State& state) {
    const cv::Mat page = Page(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    cv::Mat out;
    for (auto _ : state) {
        cv::adaptiveThreshold(page, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              131, 30);
        benchmark::DoNotOptimize(out.data);
    }
}

void Own(benchmark::State& state) {
    const cv::Mat page = Page(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!velmora::GaussianThresholdIsOwnPath(page, 131)) {
        state.SkipWithError("own path not taken on this processor");
        return;
    }
    cv::Mat out;
    for (auto _ : state) {
        velmora::GaussianAdaptiveThreshold(page, out, 131, 30);
        benchmark::DoNotOptimize(out.data);
    }
}

BENCHMARK(OpenCv)
    ->Args({240, 240})
    ->Args({480, 360})
    ->Args({640, 480})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Own)->Args({240, 240})->Args({480, 360})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
