// UI-thread cost of one 2592 x 1944 preview frame shown at 1280 x 960 with
// the page outline: what the window's thread does per frame (take the
// display image by reference, scale the visible part, paint it); the
// outline itself is drawn by the preview worker on its own thread.
// BM_CanvasFrame is the whole of it, BM_ScaleVisiblePart and BM_PaintOnly
// its two parts, BM_CanvasPanAtScale1 one drag step of a zoomed picture, and
// BM_QPainterScaledFrame the plain Qt way (QPainter scaling the whole frame)
// for comparison; Qt spreads that over threads of its own, so compare real
// times there. Runs offscreen:
//   taskset -c 1 build/release/bench/velmora_bench_canvas
//     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// BM_CanvasFrame's argument is OpenCV's thread count (1: the UI thread
// alone; 0: OpenCV's default pool). 30 frames a second leave the UI thread
// mostly idle below 8 ms.
#include <benchmark/benchmark.h>

#include <array>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <opencv2/core.hpp>

#include "app/object_container.h"
#include "app/scaled_render.h"
#include "bench_scene.h"
#include "camera/preview_stages.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

// Two display images with the outline, as the preview worker publishes
// them; alternating keeps any caching from hiding the per-frame work.
const std::array<cv::Mat, 2>& DisplayImages() {
    static const std::array<cv::Mat, 2> images = [] {
        std::array<cv::Mat, 2> made;
        for (int i = 0; i < 2; ++i) {
            made[i] = velmora::bench::PhotographedPage(kWidth, kHeight);
            if (i == 1) cv::flip(made[i], made[i], 1);
            velmora::DrawOutline(made[i], false);
        }
        return made;
    }();
    return images;
}

// A shown 1280 x 960 canvas.
struct CanvasWindow {
    QWidget window;
    velmora::CObjectContainer* canvas;
    CanvasWindow() : canvas(new velmora::CObjectContainer(&window)) {
        window.resize(1280, 960);
        canvas->setGeometry(0, 0, 1280, 960);
        window.show();
        QCoreApplication::processEvents();
    }
};

void BM_CanvasFrame(benchmark::State& state) {
    cv::setNumThreads(static_cast<int>(state.range(0)) == 0 ? -1
                                                            : static_cast<int>(state.range(0)));
    CanvasWindow shown;
    const auto& images = DisplayImages();
    size_t i = 0;
    for (auto _ : state) {
        shown.canvas->SetFrame(images[i++ % 2]);
        shown.canvas->repaint();  // synchronous: the whole paint into the window's buffer
    }
    state.counters["scale"] = shown.canvas->View().Scale();
}
BENCHMARK(BM_CanvasFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Painting alone: the frame already scaled, the window repainted.
void BM_PaintOnly(benchmark::State& state) {
    CanvasWindow shown;
    shown.canvas->SetFrame(DisplayImages()[0]);
    for (auto _ : state) shown.canvas->repaint();
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scaling alone (the bulk of a frame's cost), into a reused buffer.
void BM_ScaleVisiblePart(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto& images = DisplayImages();
    cv::Mat target(960, 1280, CV_8UC4);
    velmora::RenderBuffers buffers;
    const double scale = 960.0 / kHeight;
    size_t i = 0;
    for (auto _ : state) {
        velmora::RenderScaled(images[i++ % 2], scale, cv::Rect(0, 0, 1280, 960), target, buffers);
    }
}
BENCHMARK(BM_ScaleVisiblePart)->Unit(benchmark::kMillisecond)->UseRealTime();

// Dragging a picture zoomed to scale 1: the visible part is scaled again.
void BM_CanvasPanAtScale1(benchmark::State& state) {
    cv::setNumThreads(1);
    CanvasWindow shown;
    shown.canvas->SetFrame(DisplayImages()[0]);
    QWheelEvent zoom(QPointF(640, 480), QPointF(640, 480), QPoint(), QPoint(0, 240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.canvas, &zoom);
    int step = 8;
    QPoint mouse(640, 480);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(mouse), QPointF(mouse),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(shown.canvas, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    for (auto _ : state) {
        if (mouse.x() > 1200 || mouse.x() < 80) step = -step;
        mouse.rx() += step;
        send(QEvent::MouseMove, Qt::LeftButton);
        shown.canvas->repaint();
    }
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    state.counters["scale"] = shown.canvas->View().Scale();
}
BENCHMARK(BM_CanvasPanAtScale1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain way for comparison: wrap the frame as a QImage and let QPainter
// scale it (smoothly) into a 1280 x 960 image.
void BM_QPainterScaledFrame(benchmark::State& state) {
    const auto& images = DisplayImages();
    QImage target(1280, 960, QImage::Format_RGB32);
    size_t i = 0;
    for (auto _ : state) {
        const cv::Mat& frame = images[i++ % 2];
        const QImage wrapped(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step),
                             QImage::Format_BGR888);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 1280, 960), wrapped);
    }
}
BENCHMARK(BM_QPainterScaledFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
