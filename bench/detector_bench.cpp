// Page detection and cleaning speed.
//  - DetectDocument on a 2592 x 1944 frame beside the plain resize of the
//    same frame to 0.2 it starts with (the preview runs the detector on every
//    frame: 30 frames a second leave 33 ms per frame on one core).
//  - RemoveSpeckles and ClearBorderDark on a page dense with specks;
//    RemoveSpeckles beside OpenCV's component labelling, which gives the
//    same page (checked before timing) but measured slower here.
//  - DrawWatermark at the default size.
//  - ProcessFrame for crop modes 0/1/2 in colour, grey and black-and-white.
// Run single-threaded for the one-core figure:
//   OPENCV_FOR_THREADS_NUM=1 velmora_bench_detector --benchmark_repetitions=5
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_scene.h"
#include "capture/binarize.h"
#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "capture/watermark.h"

namespace {

const cv::Size kFrameSize(2592, 1944);

// The bundled sample scene enlarged to the camera's full size, or the
// synthetic photographed page when the checkout's data is not at hand.
const cv::Mat& Frame() {
    static const cv::Mat frame = [] {
        const auto scene =
            std::filesystem::path(__FILE__).parent_path() / "../data/scenes/page_turned.png";
        cv::Mat image = cv::imread(scene.string(), cv::IMREAD_COLOR);
        if (image.empty()) return velmora::bench::PhotographedPage();
        cv::resize(image, image, kFrameSize, 0, 0, cv::INTER_LINEAR);
        return image;
    }();
    return frame;
}

// A black-and-white page full of specks of 1 to 8 pixels, some text-sized
// blobs, and a dark crop fringe along the edges.
const cv::Mat& SpeckledPage() {
    static const cv::Mat page = [] {
        cv::Mat p(kFrameSize, CV_8UC1, cv::Scalar(255));
        cv::RNG rng(5);
        for (int i = 0; i < 200000; ++i) {
            cv::Point at(rng.uniform(0, p.cols), rng.uniform(0, p.rows));
            const int n = rng.uniform(1, 9);
            for (int k = 0; k < n; ++k) {
                at += cv::Point(rng.uniform(-1, 2), rng.uniform(-1, 2));
                if (at.inside(cv::Rect(0, 0, p.cols, p.rows))) p.at<uchar>(at) = 0;
            }
        }
        for (int y = 120; y < p.rows - 120; y += 60) {
            cv::putText(p, "Velmora speckled page 0123456789", {150, y}, cv::FONT_HERSHEY_SIMPLEX,
                        1.6, cv::Scalar(0), 3);
        }
        cv::rectangle(p, cv::Rect(0, 0, p.cols, p.rows), cv::Scalar(0), 30);
        return p;
    }();
    return page;
}

// RemoveSpeckles by OpenCV's connected-component labelling: the same
// components as the stack fill, measured here to choose between the two.
void LabelledSpeckles(cv::Mat& page, int maxSize) {
    cv::Mat labels, stats, centroids;
    const int count =
        cv::connectedComponentsWithStats(page < 125, labels, stats, centroids, 8, CV_32S);
    std::vector<uchar> whiten(static_cast<size_t>(count), 0);
    for (int label = 1; label < count; ++label) {
        whiten[static_cast<size_t>(label)] = stats.at<int>(label, cv::CC_STAT_AREA) < maxSize;
    }
    for (int y = 0; y < page.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* p = page.ptr<uchar>(y);
        for (int x = 0; x < page.cols; ++x) {
            if (whiten[static_cast<size_t>(l[x])]) p[x] = 255;
        }
    }
}

void BM_ResizeToFifth(benchmark::State& state) {
    cv::Mat small;
    for (auto _ : state) {
        cv::resize(Frame(), small, cv::Size(), 0.2, 0.2, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(small.data);
    }
}
BENCHMARK(BM_ResizeToFifth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectDocument(benchmark::State& state) {
    if (!velmora::DetectDocument(Frame()).found) {
        state.SkipWithError("no page found in the benchmark frame");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(velmora::DetectDocument(Frame()));
}
BENCHMARK(BM_DetectDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyPage(benchmark::State& state) {
    cv::Mat page;
    for (auto _ : state) {
        SpeckledPage().copyTo(page);
        benchmark::DoNotOptimize(page.data);
    }
}
BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoveSpeckles(benchmark::State& state) {
    cv::Mat reference = SpeckledPage().clone(), ours = SpeckledPage().clone();
    LabelledSpeckles(reference, 5);
    velmora::RemoveSpeckles(ours, 5);
    if (cv::norm(reference, ours, cv::NORM_INF) != 0) {
        state.SkipWithError("component labelling differs from the stack fill");
        return;
    }
    cv::Mat page;
    for (auto _ : state) {  // includes one page copy (BM_CopyPage)
        SpeckledPage().copyTo(page);
        velmora::RemoveSpeckles(page, 5);
    }
}
BENCHMARK(BM_RemoveSpeckles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoveSpecklesLabelled(benchmark::State& state) {
    cv::Mat page;
    for (auto _ : state) {  // includes one page copy (BM_CopyPage)
        SpeckledPage().copyTo(page);
        LabelledSpeckles(page, 5);
    }
}
BENCHMARK(BM_RemoveSpecklesLabelled)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearBorderDark(benchmark::State& state) {
    cv::Mat page;
    for (auto _ : state) {  // includes one page copy (BM_CopyPage)
        SpeckledPage().copyTo(page);
        velmora::ClearBorderDark(page);
    }
}
BENCHMARK(BM_ClearBorderDark)->Unit(benchmark::kMillisecond)->UseRealTime();

// The default watermark (256 px, centre, half transparent) with the date
// and a Chinese name on a full-size colour page, face lookup included.
void BM_DrawWatermark(benchmark::State& state) {
    velmora::CWatermark mark;
    mark.SetWatermark("2024/03/05-07:08:09 维尔莫拉", 50, 4, 256, 255);
    cv::Mat page;
    for (auto _ : state) {  // includes one frame copy
        Frame().copyTo(page);
        mark.DrawWatermark(page);
    }
}
BENCHMARK(BM_DrawWatermark)->Unit(benchmark::kMillisecond)->UseRealTime();

// Crop mode (0 none, 1 deskew, 2 rectangle) x colour mode (0 colour,
// 1 grey, 2 black-and-white).
void BM_ProcessFrame(benchmark::State& state) {
    velmora::CaptureJob job;
    job.settings.cutPageType = static_cast<velmora::CropMode>(state.range(0));
    job.settings.color = static_cast<velmora::ColorMode>(state.range(1));
    job.settings.captureRect = {300, 200, 2300, 1700};
    state.SetLabel("crop " + std::to_string(state.range(0)) + " colour " +
                   std::to_string(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ProcessFrame(job, Frame()));
}
BENCHMARK(BM_ProcessFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
