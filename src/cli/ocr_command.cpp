#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

#include "base/atomic_file.h"

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "cli/settings_options.h"
#include "recognition/char_language_model.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"
#include "recognition/recognition_job.h"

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

// The character language model when the settings ask for it and it is
// found; null (reading without context, said on `err`) otherwise.
std::shared_ptr<const CharLanguageModel> LanguageModelFor(const SystemSettings& settings,
                                                          std::ostream& err) {
    if (!settings.ocrLanguageModel) return nullptr;
    auto model = std::make_shared<CharLanguageModel>();
    const std::filesystem::path modelPath = LocateCharLanguageModel();
    if (!modelPath.empty() && model->Load(modelPath)) return model;
    err << "velmora-cli ocr: no language model (" << kCharLanguageModelName
        << "), reading without context\n";
    return nullptr;
}

bool IsWordDocumentPath(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".doc") == 0;
}

}  // namespace

int RunOcr(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "ocr", {{"-o", OptionKind::kValue}},
        [](const CArguments& a) { return a.Operands().size() == 1; }, SettingsUse::kReadOnly,
        status);
    if (!setup) return status;
    const std::string& image = setup->arguments.Operands()[0];
    const std::string outPath = setup->arguments.Value("-o").value_or("");
    if (!outPath.empty() && OutputIsAnInput(outPath, {image}, "ocr", context.err)) return 1;
    const SystemSettings& settings = setup->settings.run;
    const cv::Mat frame = ReadFrame(image, "ocr", context.err);
    if (frame.empty()) {
        return 1;
    }
    const std::filesystem::path templatePath = LocateOcrTemplate();
    const std::string noTemplate =
        std::string("velmora-cli ocr: 未找到文字识别库！ (") + kOcrTemplateName + ")\n";
    if (templatePath.empty()) {
        context.err << noTemplate;
        return 1;
    }
    const std::shared_ptr<const CharLanguageModel> model = LanguageModelFor(settings, context.err);
    cv::Mat page = RecognitionPage(settings, frame);
    if (page.empty()) {
        page = frame;
    }
    if (outPath.empty() || !IsWordDocumentPath(outPath)) {
        CDocOCR ocr;
        if (!ocr.Initialize(templatePath.string())) {
            context.err << noTemplate;
            return 1;
        }
        if (model) ocr.SetLanguageModel(model);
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
        // The file named by -o is meant to be replaced, but only by the whole
        // text: a full disk leaves the old file (or none), never a cut one.
        if (WriteFileAtomically(outPath, *text + "\n", NameClash::kReplace).empty()) {
            context.err << "velmora-cli ocr: cannot write '" << outPath
                        << "': " << std::strerror(errno) << "\n";
            return 1;
        }
        context.out << outPath << "\n";
        return 0;
    }
    // A word-processor document is what the station's recognition job
    // writes, with its fallback to a text file beside it.
    CRecognitionJob job({page, outPath, templatePath.string(), model}, nullptr);
    job.Start();
    job.Wait();
    if (job.Status() != RecognitionStatus::kRecognized) {
        context.err << "velmora-cli ocr: " << job.StatusText() << "\n";
        return 1;
    }
    context.out << job.OutputPath() << "\n";
    return 0;
}

}  // namespace velmora::cli
