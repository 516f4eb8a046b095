// The recognition job's two halves side by side: reading a photographed
// page of printed Chinese, and writing the text as a Word 97 document
// through LibreOffice (or as a text file). The conversion starts a whole
// office suite with a fresh profile each time, so it is measured over a few
// iterations in seconds:
//   build/release/bench/velmora_bench_recognition_job --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "output/text_document.h"
#include "output/word_document.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"

namespace {

namespace fs = std::filesystem;

// A page of eight printed lines as the job gets it from the capture.
cv::Mat Page() {
    static const cv::Mat page = [] {
        cv::Mat image(1400, 1100, CV_8UC3, cv::Scalar(228, 230, 232));
        auto fonts = cv::freetype::createFreeType2();
        fonts->loadFontData("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2);
        const char* lines[] = {"我们的国家和人民都在发展经济", "建设社会主义现代化的工作学习",
                               "中华人民共和国成立以来取得了", "很大的成就人民生活水平提高",
                               "文字识别完成正在写入文件之后", "打开文档可以看到识别的结果",
                               "每一行文字都在同一个段落里面", "并且所有文字都是加粗的字体"};
        for (int i = 0; i < 8; ++i) {
            fonts->putText(image, lines[i], {70, 150 + i * 150}, 64, cv::Scalar(30, 30, 30), -1,
                           cv::LINE_AA, true);
        }
        return image;
    }();
    return page;
}

std::string RecognisedText() {
    static const std::string text = [] {
        velmora::CDocOCR ocr;
        std::string gbk;
        if (!ocr.Initialize(velmora::LocateOcrTemplate().string()) ||
            !ocr.Recognize(Page(), gbk, nullptr, false)) {
            return std::string();
        }
        return velmora::OcrTextToUtf8(gbk).value_or("");
    }();
    return text;
}

fs::path OutputFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

void BM_Recognize(benchmark::State& state) {
    velmora::CDocOCR ocr;
    if (velmora::LocateOcrTemplate().empty() ||
        !ocr.Initialize(velmora::LocateOcrTemplate().string())) {
        state.SkipWithError("no trained template");
        return;
    }
    for (auto _ : state) {
        std::string text;
        benchmark::DoNotOptimize(ocr.Recognize(Page(), text, nullptr, false));
    }
}
BENCHMARK(BM_Recognize)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_WriteWordDocument(benchmark::State& state) {
    velmora::CAutoWord word;
    const std::string text = RecognisedText();
    if (!word.Available() || text.empty()) {
        state.SkipWithError("no LibreOffice or no trained template");
        return;
    }
    word.SetFileName((OutputFolder() / "page.doc").string());
    word.SetText(text);
    for (auto _ : state) {
        if (!word.Run()) state.SkipWithError("the conversion failed");
    }
}
BENCHMARK(BM_WriteWordDocument)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_WriteTextDocument(benchmark::State& state) {
    const std::string text = RecognisedText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            velmora::WriteTextDocument((OutputFolder() / "page.txt").string(), text));
    }
}
BENCHMARK(BM_WriteTextDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(OutputFolder(), error);
    return 0;
}
