// The preview of a 2592 x 1944 MJPEG stream, as a USB 2.0 document camera
// sends it at 15 fps, per frame on one core: decoded whole as before, or at
// the viewer's scale; with the page outline (detector and drawing) on, by
// the edge rules alone or refined. "core15" is the share of one core the
// preview takes at 15 frames a second (CPU time per frame x 15).
//   bench/preview_compare.sh runs it beside the whole-process capture
//   comparison; alone:
//   build/release/bench/velmora_bench_mjpeg_preview --benchmark_repetitions=7
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "camera/frame_conversion.h"
#include "camera/frame_grabber.h"
#include "camera/preview_stages.h"
#include "camera/preview_worker.h"
#include "camera/still_frame.h"
#include "capture/document_detector.h"

#include "bench_scene.h"

#ifdef VELMORA_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

using velmora::CFrameGrabber;
using velmora::CPreviewWorker;
using velmora::PixelFormat;
using velmora::StreamFormat;

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr double kFramesPerSecond = 15.0;
const StreamFormat kFormat{PixelFormat::Mjpg, kWidth, kHeight};

// The camera's MJPEG frame of a photographed page: 4:2:2, quality 85, as
// UVC document cameras encode (OpenCV's encoder would only give 4:2:0).
const std::vector<uint8_t>& CameraFrame() {
    static const std::vector<uint8_t> jpeg = [] {
        const cv::Mat page = velmora::bench::PhotographedPage(kWidth, kHeight);
        std::vector<uint8_t> bytes;
#ifdef VELMORA_HAVE_TURBOJPEG
        tjhandle handle = tjInitCompress();
        unsigned char* data = nullptr;
        unsigned long size = 0;
        if (handle &&
            tjCompress2(handle, page.data, page.cols, static_cast<int>(page.step), page.rows,
                        TJPF_BGR, &data, &size, TJSAMP_422, 85, TJFLAG_FASTDCT) == 0) {
            bytes.assign(data, data + size);
        }
        tjFree(data);
        if (handle) tjDestroy(handle);
#else
        cv::imencode(".jpg", page, bytes, {cv::IMWRITE_JPEG_QUALITY, 85});
#endif
        return bytes;
    }();
    return jpeg;
}

// Share of one core at 15 frames a second, from the CPU time per iteration.
void ReportCoreShare(benchmark::State& state) {
    state.counters["core15"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / kFramesPerSecond,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The frame decoded: whole (what the preview did for every frame) or by
// libjpeg's DCT scaling to 1/2, 1/4, 1/8.
void BM_Decode(benchmark::State& state) {
    const int reduction = static_cast<int>(state.range(0));
    cv::Mat bgr;
    for (auto _ : state) {
        if (!velmora::ConvertToBgrReduced(CameraFrame(), kFormat, reduction, bgr)) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    ReportCoreShare(state);
}
BENCHMARK(BM_Decode)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->ArgName("reduction")
    ->Unit(benchmark::kMillisecond);

// The outline alone on a display of the given reduction: detector and
// drawing, the rules alone (refine 0) or refined.
void BM_Outline(benchmark::State& state) {
    const int reduction = static_cast<int>(state.range(0));
    velmora::DetectorParams params;
    params.refine = state.range(1) != 0;
    cv::Mat shown;
    velmora::ConvertToBgrReduced(CameraFrame(), kFormat, reduction, shown);
    cv::Mat display;
    for (auto _ : state) {
        state.PauseTiming();
        shown.copyTo(display);
        state.ResumeTiming();
        benchmark::DoNotOptimize(velmora::DrawOutline(display, false, params, reduction));
    }
    ReportCoreShare(state);
}
BENCHMARK(BM_Outline)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"reduction", "refine"})
    ->Unit(benchmark::kMillisecond);

// Everything the preview worker does for one frame with the outline on
// (fetch, decode, publish, detection, drawing): the display at the frame's
// size (reduction 1, as before) or at a viewer's 648 x 486 (reduction 4).
void BM_PreviewFrame(benchmark::State& state) {
    const int reduction = static_cast<int>(state.range(0));
    CFrameGrabber grabber;
    grabber.OnFrame({CameraFrame().data(), CameraFrame().size(), kFormat});
    CPreviewWorker worker(grabber, {});
    velmora::DetectorParams params;
    params.refine = state.range(1) != 0;
    worker.SetOutlineParams(params);
    worker.SetOverlay(true, false);
    if (reduction > 1) worker.SetDisplaySize({kWidth / reduction, kHeight / reduction});
    // A running worker has its buffers; the first frames pay for fresh pages.
    for (int i = 0; i < 4; ++i) worker.ProcessOnce();
    if (worker.DisplayReduction() != reduction) state.SkipWithError("unexpected reduction");
    for (auto _ : state) worker.ProcessOnce();
    ReportCoreShare(state);
}
BENCHMARK(BM_PreviewFrame)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"reduction", "refine"})
    ->Unit(benchmark::kMillisecond);

// What a capture pays when it reads a frame the preview kept compressed:
// the whole decode, once.
void BM_CaptureReadsKeptFrame(benchmark::State& state) {
    for (auto _ : state) {
        velmora::CStillFrame still(CameraFrame(), kFormat, {}, 0);
        benchmark::DoNotOptimize(still.Picture().data);
    }
}
BENCHMARK(BM_CaptureReadsKeptFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // One core: OpenCV's own threads would spread the detector's work.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
