// WriteJpeg beside libjpeg-turbo's own cjpeg on the same pixels and quality.
// cjpeg runs as the program it is (reading the same pixels from a PPM file),
// so its time includes process start and reading the file: the comparison
// is what an operator could get from the stock tool.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include "bench_scene.h"
#if VELMORA_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif
#include "output/image_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kQuality = 70;

const cv::Mat& Page() {
    static const cv::Mat page = velmora::bench::PhotographedPage();
    return page;
}

fs::path WorkFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("velmora-jpeg-bench-" + std::to_string(getpid()));
        fs::create_directories(f);
        cv::imwrite((f / "page.ppm").string(), Page());
        return f;
    }();
    return folder;
}

void BM_WriteJpeg(benchmark::State& state) {
    velmora::SystemSettings settings;
    settings.jpgQuality = kQuality;
    settings.xDpi = settings.yDpi = 300;
    const std::string base = (WorkFolder() / "velmora").string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmora::WriteJpeg(settings, base, Page()));
    }
}
BENCHMARK(BM_WriteJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cjpeg(benchmark::State& state) {
    const std::string ppm = (WorkFolder() / "page.ppm").string();
    const std::string out = (WorkFolder() / "cjpeg.jpg").string();
    const std::string quality = std::to_string(kQuality);
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            execlp("cjpeg", "cjpeg", "-quality", quality.c_str(), "-outfile", out.c_str(),
                   ppm.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cjpeg is not installed (libjpeg-turbo-progs)");
            break;
        }
    }
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

#if VELMORA_HAVE_TURBOJPEG
// The same pixels through tjCompress2 (4:2:0, accurate DCT, as cjpeg's
// defaults), compressed to memory: the encoder's own cost without any file.
void BM_TurboJpegToMemory(benchmark::State& state) {
    tjhandle handle = tjInitCompress();
    const cv::Mat& page = Page();
    for (auto _ : state) {
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, page.data, page.cols, static_cast<int>(page.step), page.rows, TJPF_BGR,
                    &buffer, &size, TJSAMP_420, kQuality, TJFLAG_ACCURATEDCT);
        benchmark::DoNotOptimize(size);
        tjFree(buffer);
    }
    tjDestroy(handle);
}
BENCHMARK(BM_TurboJpegToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
