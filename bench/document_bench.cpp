// A 20-page colour PDF from camera-sized JPEG pages against copying the same
// JPEG bytes: the PDF writer embeds JPEG files as they are, so it should cost
// little more than the copy.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "output/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 20;

// Twenty 2592 x 1944 JPEG pages (quality 80) with text-like detail and a
// little noise, written once into a private folder that is removed at exit.
class Fixture {
public:
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        m_folder = pattern;
        fs::create_directory(m_folder / "copies");
        cv::RNG rng(7);
        for (int i = 0; i < kPages; ++i) {
            cv::Mat page(1944, 2592, CV_8UC3, cv::Scalar(215, 228, 236));
            for (int line = 0; line < 60; ++line) {
                cv::putText(page,
                            "Velmora page " + std::to_string(i) + " line " + std::to_string(line),
                            cv::Point(120, 80 + line * 30), cv::FONT_HERSHEY_SIMPLEX, 0.9,
                            cv::Scalar(40, 40, 40), 2);
            }
            cv::Mat noise(page.size(), CV_8UC3);
            rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(6));
            page += noise;
            const std::string path = (m_folder / ("page" + std::to_string(i) + ".jpg")).string();
            cv::imwrite(path, page, {cv::IMWRITE_JPEG_QUALITY, 80});
            m_pages.push_back(path);
            m_bytes += static_cast<int64_t>(fs::file_size(path));
        }
    }
    ~Fixture() {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    const std::vector<std::string>& Pages() const { return m_pages; }
    const fs::path& Folder() const { return m_folder; }
    int64_t Bytes() const { return m_bytes; }

private:
    fs::path m_folder;
    std::vector<std::string> m_pages;
    int64_t m_bytes = 0;
};

const Fixture& Pages() {
    static const Fixture fixture;
    return fixture;
}

void BM_MultiPagePdfFromJpegPages(benchmark::State& state) {
    const Fixture& fixture = Pages();
    const std::string pdf = (fixture.Folder() / "document.pdf").string();
    for (auto _ : state) {
        if (!velmora::WriteMultiPagePdf(pdf, fixture.Pages()))
            state.SkipWithError("PDF not written");
    }
    state.SetBytesProcessed(state.iterations() * fixture.Bytes());
}
BENCHMARK(BM_MultiPagePdfFromJpegPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyJpegBytes(benchmark::State& state) {
    const Fixture& fixture = Pages();
    for (auto _ : state) {
        for (const std::string& page : fixture.Pages()) {
            fs::copy_file(page, fixture.Folder() / "copies" / fs::path(page).filename(),
                          fs::copy_options::overwrite_existing);
        }
    }
    state.SetBytesProcessed(state.iterations() * fixture.Bytes());
}
BENCHMARK(BM_CopyJpegBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copy with the cp program, as an operator would do it.
void BM_CpCommand(benchmark::State& state) {
    const Fixture& fixture = Pages();
    std::string command = "cp";
    for (const std::string& page : fixture.Pages()) command += " '" + page + "'";
    command += " '" + (fixture.Folder() / "copies").string() + "/'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * fixture.Bytes());
}
BENCHMARK(BM_CpCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
