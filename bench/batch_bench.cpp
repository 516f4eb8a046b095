// Cost of the live-picture workers on a 2592 x 1944 stream.
//
// Continuous shooting's inspect cycle (reduce the frame, look for a page,
// compare with the frames two and three looks back) runs every 800 ms; on
// one core it should take well under a tenth of that. The orientation
// worker's look (page, blobs, four readings each) runs every 300 ms;
// BM_OrientationLook shows it on the whole frame and on a half-size copy,
// and BM_PreviewFrame the preview worker's frame alone and with the
// orientation worker running beside it on the same core. CPU times count
// every thread of the process. Pinned to one core:
//   taskset -c 1 build/release/bench/velmora_bench_batch
//     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "batch/document_inspector.h"
#include "batch/frame_inspection.h"
#include "batch/orientation_worker.h"
#include "camera/frame_grabber.h"
#include "camera/preview_worker.h"
#include "camera/virtual_camera.h"
#include "capture/document_detector.h"
#include "capture/reduce.h"
#include "recognition/ocr_text.h"
#include "recognition/text_orientation_detector.h"

#include "bench_scene.h"

namespace {

using velmora::CDocumentInspector;

const cv::Mat& Frame() {
    static const cv::Mat frame = velmora::bench::PhotographedPage(2592, 1944);
    return frame;
}

// The same scene a moment later: a little sensor noise.
const cv::Mat& NextFrame() {
    static const cv::Mat frame = [] {
        cv::Mat noise(Frame().size(), CV_16SC3);
        cv::RNG(7).fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(3));
        cv::Mat out;
        cv::add(Frame(), noise, out, cv::noArray(), CV_8UC3);
        return out;
    }();
    return frame;
}

// One whole cycle of the inspect worker, the frame copy included (the
// worker gets a copy of the current frame).
void BM_InspectCycle(benchmark::State& state) {
    CDocumentInspector inspector;
    for (int i = 0; i < 3; ++i) inspector.Inspect(velmora::ReduceForInspection(NextFrame()));
    bool odd = false;
    for (auto _ : state) {
        const cv::Mat copy = (odd ? Frame() : NextFrame()).clone();
        odd = !odd;
        benchmark::DoNotOptimize(inspector.Inspect(velmora::ReduceForInspection(copy)));
    }
}
BENCHMARK(BM_InspectCycle)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_InspectReduce(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ReduceForInspection(Frame()));
}
BENCHMARK(BM_InspectReduce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_InspectHasDocument(benchmark::State& state) {
    const cv::Mat reduced = velmora::ReduceForInspection(Frame());
    for (auto _ : state) benchmark::DoNotOptimize(velmora::HasDocument(reduced));
}
BENCHMARK(BM_InspectHasDocument)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_InspectSimilarity(benchmark::State& state) {
    const cv::Mat a = velmora::ReduceForInspection(Frame());
    const cv::Mat b = velmora::ReduceForInspection(NextFrame());
    for (auto _ : state) benchmark::DoNotOptimize(velmora::IsSimilarFrame(a, b));
}
BENCHMARK(BM_InspectSimilarity)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One look of the orientation worker at a reduction of range(0) percent:
// the frame reduced, the page cut out, its text read in four rotations.
void BM_OrientationLook(benchmark::State& state) {
    const std::filesystem::path templatePath = velmora::LocateOcrTemplate();
    velmora::CTextOrientationDetector detector;
    if (templatePath.empty() || !detector.Initialize(templatePath.string())) {
        state.SkipWithError("no trained template");
        return;
    }
    const double scale = state.range(0) / 100.0;
    cv::Mat upsideDown;
    cv::rotate(Frame(), upsideDown, cv::ROTATE_180);
    const velmora::PageFinder findPage = [](const cv::Mat& image) -> std::optional<cv::Mat> {
        return velmora::DeskewCrop(image, 20);
    };
    for (auto _ : state) {
        const cv::Mat reduced =
            scale < 1.0 ? velmora::ReduceBy(upsideDown, scale) : upsideDown.clone();
        int angle = 0;
        benchmark::DoNotOptimize(detector.DetectInFrame(reduced, findPage, angle));
    }
}
BENCHMARK(BM_OrientationLook)
    ->Arg(100)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The upside-down frame, as the orientation worker reads it from a camera.
class StillFrames : public velmora::IOrientationFrames {
public:
    std::optional<cv::Mat> CurrentFrame() override {
        cv::Mat frame;
        cv::rotate(Frame(), frame, cv::ROTATE_180);
        return frame;
    }
    bool WaitForNewFrames(int, std::chrono::milliseconds) override { return true; }
};

// One preview frame (YUYV to BGR, turned, published) with the orientation
// worker off (0) or running beside it (1); wall time is what the preview
// feels.
void BM_PreviewFrame(benchmark::State& state) {
    std::vector<uint8_t> yuyv;
    velmora::BgrToYuyv(Frame(), yuyv);
    const velmora::StreamFormat format{velmora::PixelFormat::Yuyv, Frame().cols, Frame().rows};
    velmora::CFrameGrabber grabber;
    grabber.OnFrame({yuyv.data(), yuyv.size(), format});
    velmora::CPreviewWorker preview(grabber, {});
    preview.SetRotation(90);
    for (int i = 0; i < 8; ++i) preview.ProcessOnce();

    StillFrames frames;
    const std::filesystem::path templatePath = velmora::LocateOcrTemplate();
    if (state.range(0) != 0 && templatePath.empty()) {
        state.SkipWithError("no trained template");
        return;
    }
    velmora::COrientationWorker worker(frames, templatePath.string(), {});
    if (state.range(0) != 0) worker.Start();
    for (auto _ : state) preview.ProcessOnce();
    worker.Stop();
}
BENCHMARK(BM_PreviewFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("orientation")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
