#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/image_input.h"
#include "cli/settings_options.h"
#include "output/pdf_writer.h"
#include "recognition/char_language_model.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"

namespace velmora::cli {

namespace {

// The recognised text of one page image, as the PDF's text layer.
std::optional<PdfTextLayer> TextLayerOf(CDocOCR& ocr, const std::string& file, std::ostream& err) {
    const cv::Mat page = ReadFrame(file, "pdf", err);
    if (page.empty()) {
        return std::nullopt;
    }
    std::string gbk;
    std::vector<RegionText> lines;
    PdfTextLayer layer;
    if (!ocr.Recognize(page, gbk, nullptr, false, &lines)) {
        return layer;  // a page without text gets no text layer
    }
    for (const RegionText& line : lines) {
        std::vector<PdfTextChar> chars;
        for (const OcrCharacter& c : line.characters) {
            const std::optional<std::string> utf8 = OcrTextToUtf8(c.label);
            if (!utf8) {
                return std::nullopt;
            }
            chars.push_back({*utf8, c.box.x, c.box.y, c.box.width, c.box.height});
        }
        layer.push_back(std::move(chars));
    }
    return layer;
}

}  // namespace

// velmora-cli pdf [--ocr] [--config FILE] OUT.pdf IMAGE...: one page per
// image, in order; with --ocr (or [OCR] SearchablePdf=TRUE in the settings
// file given) each page carries its recognised text as an invisible layer.
int RunPdf(CommandContext& context) {
    bool searchable = false;
    std::string configPath;
    std::vector<std::string> positional;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::string& a = context.args[i];
        if (a == "--ocr") {
            searchable = true;
        } else if (a == "--config" && i + 1 < context.args.size()) {
            configPath = context.args[++i];
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2) {
        context.err << "usage: velmora-cli pdf [--ocr] [--config FILE] OUT.pdf IMAGE...\n";
        return 2;
    }
    const std::string& output = positional[0];
    const std::vector<std::string> pages(positional.begin() + 1, positional.end());
    bool languageModel = true;
    if (!configPath.empty()) {
        const std::optional<CommandSettings> settings = LoadCommandSettings(configPath, {}, context.err);
        if (!settings) {
            return 1;
        }
        searchable = searchable || settings->run.ocrSearchablePdf;
        languageModel = settings->run.ocrLanguageModel;
    }
    std::vector<PdfTextLayer> layers;
    if (searchable) {
        const std::filesystem::path templatePath = LocateOcrTemplate();
        CDocOCR ocr;
        if (templatePath.empty() || !ocr.Initialize(templatePath.string())) {
            context.err << "velmora-cli pdf: 未找到文字识别库！ (" << kOcrTemplateName << ")\n";
            return 1;
        }
        if (languageModel) {
            auto model = std::make_shared<CharLanguageModel>();
            const std::filesystem::path modelPath = LocateCharLanguageModel();
            if (!modelPath.empty() && model->Load(modelPath)) {
                ocr.SetLanguageModel(model);
            }
        }
        for (const std::string& page : pages) {
            std::optional<PdfTextLayer> layer = TextLayerOf(ocr, page, context.err);
            if (!layer) {
                return 1;
            }
            layers.push_back(std::move(*layer));
        }
        if (PdfTextFontPath().first.empty()) {
            context.err << "velmora-cli pdf: no CJK TrueType face for the text layer "
                           "(fonts-wqy-microhei)\n";
            return 1;
        }
    }
    if (!WriteMultiPagePdf(output, pages, layers)) {
        context.err << "velmora-cli pdf: could not write " << output << "\n";
        return 1;
    }
    context.out << ReplaceExtension(output, ".pdf") << "\n";
    return 0;
}

}  // namespace velmora::cli
