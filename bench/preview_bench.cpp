// Cost of one 2592 x 1944 camera frame on its way to the current frame, per
// stage, as the preview worker runs it with rotation and the page outline on.
// The streaming thread's share (one copy into the frame store) is measured
// too. Run pinned to one core for the one-core budget:
//   taskset -c 1 build/bench/bench/velmora_bench_preview
//     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// 30 frames a second leave 33.3 ms per frame for the sum of the worker's
// stages.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "camera/frame_conversion.h"
#include "camera/frame_grabber.h"
#include "camera/preview_stages.h"
#include "camera/preview_worker.h"
#include "camera/virtual_camera.h"

#include "bench_scene.h"

namespace {

using velmora::CFrameGrabber;
using velmora::CPreviewWorker;
using velmora::CropMargins;
using velmora::DrawOutline;
using velmora::PixelFormat;
using velmora::RawFrameView;
using velmora::RotateCopy;
using velmora::StreamFormat;

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

// The camera's YUYV bytes of a photographed page.
const std::vector<uint8_t>& CameraFrame() {
    static const std::vector<uint8_t> yuyv = [] {
        std::vector<uint8_t> bytes;
        velmora::BgrToYuyv(velmora::bench::PhotographedPage(kWidth, kHeight), bytes);
        return bytes;
    }();
    return yuyv;
}

const StreamFormat kFormat{PixelFormat::Yuyv, kWidth, kHeight};
// The margins a station typically cuts (rounded to multiples of 4).
const CropMargins kMargins{16, 12, 16, 12};

cv::Mat ConvertedFrame() {
    cv::Mat bgr;
    ConvertToBgr(CameraFrame(), kFormat, bgr);
    return bgr;
}

// Streaming thread: copy of the delivered buffer into the frame store.
void BM_StreamingCopy(benchmark::State& state) {
    CFrameGrabber grabber;
    const RawFrameView view{CameraFrame().data(), CameraFrame().size(), kFormat};
    for (auto _ : state) grabber.OnFrame(view);
}
BENCHMARK(BM_StreamingCopy)->Unit(benchmark::kMillisecond);

// Worker: copy of the newest frame out of the store (preview then filter lock).
void BM_Fetch(benchmark::State& state) {
    CFrameGrabber grabber;
    grabber.OnFrame({CameraFrame().data(), CameraFrame().size(), kFormat});
    std::vector<uint8_t> raw;
    StreamFormat format;
    for (auto _ : state) grabber.GetFrame(raw, format);
}
BENCHMARK(BM_Fetch)->Unit(benchmark::kMillisecond);

void BM_ConvertToBgr(benchmark::State& state) {
    cv::Mat bgr;
    for (auto _ : state) ConvertToBgr(CameraFrame(), kFormat, bgr);
}
BENCHMARK(BM_ConvertToBgr)->Unit(benchmark::kMillisecond);

// The crop is a view into the converted frame; the pixels move in the
// rotation that follows.
void BM_Crop(benchmark::State& state) {
    const cv::Mat bgr = ConvertedFrame();
    for (auto _ : state) {
        cv::Mat region = bgr(CropRect(bgr.size(), kMargins));
        benchmark::DoNotOptimize(region.data);
    }
}
BENCHMARK(BM_Crop)->Unit(benchmark::kMillisecond);

void BM_Rotation90(benchmark::State& state) {
    const cv::Mat bgr = ConvertedFrame();
    const cv::Mat region = bgr(CropRect(bgr.size(), kMargins));
    for (auto _ : state) {
        cv::Mat turned = velmora::RotateCopy(region, 90);
        benchmark::DoNotOptimize(turned.data);
    }
}
BENCHMARK(BM_Rotation90)->Unit(benchmark::kMillisecond);

// Publish under the preview lock: the rotation's fresh matrix becomes
// current (the pixels were already copied by the rotation).
void BM_Publish(benchmark::State& state) {
    CFrameGrabber grabber;
    CPreviewWorker worker(grabber, {});
    const cv::Mat current = ConvertedFrame();
    for (auto _ : state) worker.Publish(current, current, {});
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond);

// The outline: a display copy, the page detector, and the drawing.
void BM_Outline(benchmark::State& state) {
    cv::Mat turned;
    cv::rotate(ConvertedFrame(), turned, cv::ROTATE_90_CLOCKWISE);
    for (auto _ : state) {
        cv::Mat display = turned.clone();
        benchmark::DoNotOptimize(velmora::DrawOutline(display, false));
    }
}
BENCHMARK(BM_Outline)->Unit(benchmark::kMillisecond);

// Everything the worker does for one frame, end to end.
void BM_WorkerFrame(benchmark::State& state) {
    CFrameGrabber grabber;
    grabber.OnFrame({CameraFrame().data(), CameraFrame().size(), kFormat});
    CPreviewWorker worker(grabber, {});
    worker.SetCropMargins(kMargins.left, kMargins.top, kMargins.right, kMargins.bottom);
    worker.SetRotation(90);
    worker.SetOverlay(state.range(0) != 0, false);
    // A running worker has its buffers; the first frames of a new one pay
    // for fresh pages and are left out.
    for (int i = 0; i < 8; ++i) worker.ProcessOnce();
    for (auto _ : state) worker.ProcessOnce();
}
BENCHMARK(BM_WorkerFrame)->Arg(0)->Arg(1)->ArgName("outline")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
