#include <fstream>
#include <ostream>


#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "cli/settings_options.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"

namespace velmora::cli {

namespace {

// The page the recognition command reads: the capture pipeline with colour
// mode, both watermarks, shadow removal, deformation crop and multi-page
// crop switched off, then the largest of its pages (the first on a tie).
cv::Mat RecognitionPage(const SystemSettings& settings, const cv::Mat& frame) {
    CaptureJob job;
    job.settings = settings;
    job.settings.color = ColorMode::kColor;
    job.settings.dateMark = false;
    job.settings.customMark = false;
    job.settings.shadow = false;
    job.settings.deformation = false;
    job.settings.multiCutPage = false;
    if (job.settings.cutPageType == CropMode::kCustomRect) {
        job.settings.captureRect = job.settings.documentRect;
    }
    const std::vector<cv::Mat> pages = ProcessFrame(job, frame);
    cv::Mat largest;
    for (const cv::Mat& page : pages) {
        if (static_cast<int64_t>(page.rows) * page.cols >
            static_cast<int64_t>(largest.rows) * largest.cols) {
            largest = page;
        }
    }
    return largest;
}

}  // namespace

int RunOcr(CommandContext& context) {
    std::string configPath, outPath, image;
    const std::vector<std::string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--config" && hasValue) {
            configPath = args[++i];
        } else if (args[i] == "-o" && hasValue) {
            outPath = args[++i];
        } else if (args[i].rfind("-", 0) == 0 || !image.empty()) {
            image.clear();
            break;
        } else {
            image = args[i];
        }
    }
    if (image.empty()) {
        context.err << "usage: velmora-cli ocr [--config FILE] IMAGE [-o OUT]\n";
        return 2;
    }
    std::optional<CommandSettings> settings = LoadCommandSettings(configPath, {}, context.err);
    if (!settings) {
        return 1;
    }
    const cv::Mat frame = ReadFrame(image, "ocr", context.err);
    if (frame.empty()) {
        return 1;
    }
    const std::filesystem::path templatePath = LocateOcrTemplate();
    CDocOCR ocr;
    if (templatePath.empty() || !ocr.Initialize(templatePath.string())) {
        context.err << "velmora-cli ocr: 未找到文字识别库！ (" << kOcrTemplateName << ")\n";
        return 1;
    }
    cv::Mat page = RecognitionPage(settings->run, frame);
    if (page.empty()) {
        page = frame;
    }
    std::string gbk;
    if (!ocr.Recognize(page, gbk, nullptr, false)) {
        context.err << "velmora-cli ocr: 识别失败可能进行了中断操作 (no text found)\n";
        return 1;
    }
    const std::optional<std::string> text = OcrTextToUtf8(gbk);
    if (!text) {
        context.err << "velmora-cli ocr: no GBK converter\n";
        return 1;
    }
    if (outPath.empty()) {
        context.out << *text << "\n";
        return 0;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << *text << "\n";
    out.close();
    if (!out) {
        context.err << "velmora-cli ocr: cannot write '" << outPath << "'\n";
        return 1;
    }
    return 0;
}

}  // namespace velmora::cli
