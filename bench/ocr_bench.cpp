// Where the time of `velmora-cli ocr` goes, in-process: loading the trained
// template, rating one character image (the call the page recogniser makes
// for every candidate cut of every line), and recognising a printed page.
//
// The template comes from a build with VELMORA_BUILD_TEMPLATE=ON, found the
// way the program finds it, or from the path in VELMORA_OCR_TEMPLATE.
// Without it every benchmark skips with a message.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "recognition/classifier_loader.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"

namespace {

namespace fs = std::filesystem;

const char* const kFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

std::string TemplatePath() {
    if (const char* env = std::getenv("VELMORA_OCR_TEMPLATE"); env && *env) {
        return env;
    }
    return velmora::LocateOcrTemplate().string();
}

cv::Ptr<cv::freetype::FreeType2> Fonts() {
    static cv::Ptr<cv::freetype::FreeType2> fonts = [] {
        cv::Ptr<cv::freetype::FreeType2> f;
        std::error_code error;
        if (fs::exists(kFont, error)) {
            f = cv::freetype::createFreeType2();
            f->loadFontData(kFont, 2);  // the Simplified Chinese face of the collection
        }
        return f;
    }();
    return fonts;
}

// One character as the page recogniser hands it over: ink bright on 0.
cv::Mat CharacterImage(const std::string& text) {
    cv::Mat colour(40, 40, CV_8UC3, cv::Scalar::all(0));
    Fonts()->putText(colour, text, {4, 34}, 32, cv::Scalar::all(255), -1, cv::LINE_AA, true);
    cv::Mat image;
    cv::cvtColor(colour, image, cv::COLOR_BGR2GRAY);
    return image;
}

// Grey paper with ten lines of prose printed 32 pixels high: a page of
// body text as a document camera delivers it after cropping.
cv::Mat PrintedPage() {
    const std::vector<std::string> lines = {
        "我们的国家和人民都在发展，城市与乡村的面貌", "请保持礼貌并接受这一事实，时间会证明一切的",
        "学习的目的在于运用，知识只有在实践中才有用", "春天来了，河边的柳树发出了新芽，孩子们跑着",
        "他把书放在桌子上，然后走到窗前看着远处的山", "这个问题的答案并不简单，需要我们认真地思考",
        "工作之余，她喜欢在公园里散步，听鸟儿唱歌声", "经济的增长离不开科学技术的进步和人才的培养",
        "朋友之间应该互相帮助，在困难的时候彼此支持", "今天的天气很好，我们决定去图书馆借几本新书",
    };
    const int height = 32;
    cv::Mat page(static_cast<int>(lines.size()) * height * 2 + 2 * height, 24 * height, CV_8UC3,
                 cv::Scalar(215, 220, 225));
    for (size_t i = 0; i < lines.size(); ++i) {
        Fonts()->putText(page, lines[i], {height, static_cast<int>(i + 1) * height * 2}, height,
                         cv::Scalar(40, 40, 40), -1, cv::LINE_AA, true);
    }
    cv::GaussianBlur(page, page, cv::Size(), 0.7);
    return page;
}

bool Ready(benchmark::State& state, const std::string& path, bool needFont) {
    if (path.empty()) {
        state.SkipWithError(
            "no trained template: build with -DVELMORA_BUILD_TEMPLATE=ON "
            "or set VELMORA_OCR_TEMPLATE");
        return false;
    }
    if (needFont && !Fonts()) {
        state.SkipWithError("font missing (fonts-noto-cjk)");
        return false;
    }
    return true;
}

void BM_LoadClassifier(benchmark::State& state) {
    const std::string path = TemplatePath();
    if (!Ready(state, path, false)) {
        return;
    }
    for (auto _ : state) {
        auto classifier = velmora::LoadClassifier(path);
        if (!classifier) {
            state.SkipWithError("the template does not load");
            return;
        }
        benchmark::DoNotOptimize(classifier.get());
    }
}
BENCHMARK(BM_LoadClassifier)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rates the characters `texts` one after the other, `n` candidates each.
void RateInTurn(benchmark::State& state, const std::vector<std::string>& texts, int n) {
    const std::string path = TemplatePath();
    if (!Ready(state, path, true)) {
        return;
    }
    auto classifier = velmora::LoadClassifier(path);
    if (!classifier) {
        state.SkipWithError("the template does not load");
        return;
    }
    std::vector<cv::Mat> images;
    for (const std::string& text : texts) {
        images.push_back(CharacterImage(text));
    }
    std::vector<velmora::OcrCandidate> out;
    size_t next = 0;
    for (auto _ : state) {
        if (!classifier->Recognize(images[next], n, out)) {
            state.SkipWithError("a character was not rated");
            return;
        }
        next = (next + 1) % images.size();
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_RecognizeCharacter(benchmark::State& state) { RateInTurn(state, {"国"}, 1); }
BENCHMARK(BM_RecognizeCharacter)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Different characters one after the other, as on a page: the classes the
// fine stage reads change from call to call, so their memory is not at hand.
void BM_RecognizeCharacters(benchmark::State& state) {
    RateInTurn(state,
               {"我", "们", "的", "家", "和", "人", "民", "都", "在", "发", "展", "城", "市", "与",
                "乡", "村", "面", "貌", "请", "保", "持", "礼", "接", "受", "这", "一", "事", "实",
                "时", "间", "会", "证", "明", "切", "学", "习", "目", "于", "运", "用"},
               10);
}
BENCHMARK(BM_RecognizeCharacters)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RecognizePage(benchmark::State& state) {
    const std::string path = TemplatePath();
    if (!Ready(state, path, true)) {
        return;
    }
    velmora::CDocOCR ocr;
    if (!ocr.Initialize(path)) {
        state.SkipWithError("the template does not load");
        return;
    }
    const cv::Mat page = PrintedPage();
    std::string text;
    for (auto _ : state) {
        if (!ocr.Recognize(page, text, nullptr, false)) {
            state.SkipWithError("no text found on the page");
            return;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_RecognizePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
