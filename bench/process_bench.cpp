// Where the time of `velmora-cli process` goes for one 2592 x 1944 frame in
// crop mode 0, colour, default format (JPEG): decoding the input, the copy
// the camera hands out, ProcessFrame, writing the page, and the whole
// command including loading and saving Sys.ini.
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include "bench_scene.h"
#include "capture/capture_pipeline.h"
#include "cli/cli_command.h"
#include "cli/process_setup.h"
#include "output/image_writer.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    fs::path folder;
    std::string framePath;
    cv::Mat frame;
    velmora::SystemSettings settings;

    Fixture() {
        folder = fs::temp_directory_path() / ("velmora-process-bench-" + std::to_string(getpid()));
        fs::create_directories(folder / "out");
        frame = velmora::bench::PhotographedPage();
        framePath = (folder / "frame.jpg").string();
        cv::imwrite(framePath, frame, {cv::IMWRITE_JPEG_QUALITY, 92});
        settings.folderPath = (folder / "out").string();
        settings.dateFolder = false;
        settings.jpgQuality = 70;
        settings.xDpi = settings.yDpi = 300;
    }
};

Fixture& Get() {
    static Fixture fixture;
    return fixture;
}

void BM_DecodeInput(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cv::imread(Get().framePath, cv::IMREAD_COLOR));
}
BENCHMARK(BM_DecodeInput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameCopy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Get().frame.clone());
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessFrame(benchmark::State& state) {
    velmora::CaptureJob job;
    job.settings = Get().settings;
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ProcessFrame(job, Get().frame));
}
BENCHMARK(BM_ProcessFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePages(benchmark::State& state) {
    const std::string base = (Get().folder / "out" / "page").string();
    for (auto _ : state) {
        const std::vector<std::string> written = velmora::SavePages(Get().settings, {Get().frame}, base);
        // A capture never replaces a file, so each page is removed again to
        // time the same write every round.
        state.PauseTiming();
        for (const std::string& path : written) std::filesystem::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SavePages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeCommand(benchmark::State& state) {
    const std::string config = (Get().folder / "Sys.ini").string();
    const std::vector<std::string> args = {
        "velmora-cli", "process", "--config", config,
        "--set", "FILE/FOLDPATH=" + (Get().folder / "out").string(),
        "--set", "IMAGE/DATEFOLDER=FALSE", "--set", "IMAGE/XDPI=300", "--set", "IMAGE/YDPI=300",
        Get().framePath};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (velmora::cli::RunCli(args, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}
BENCHMARK(BM_WholeCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    velmora::cli::ConfigureProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
