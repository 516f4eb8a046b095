/*
 * Writes a PDF with one page per input image, in the order given, through WritePdfDocument. When
 * OCR is asked for, each image is first run through CDocOCR. TextLayerOf turns each recognised
 * character into a UTF-8 string with its box, one list per line. The work runs in a fixed order:
 * arguments and inputs are checked, the recognition template is loaded, a language model is
 * attached if one is available, the font is checked, and then every page is recognised. Any
 * failure in these steps returns 1 before the PDF is written. Without OCR, `layers` stays empty.
 */
#include <memory>
#include <ostream>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "output/pdf_writer.h"
#include "recognition/char_language_model.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"

namespace velmora::cli {

namespace {

// The recognised text of one page image, as the PDF's text layer.
std::optional<PdfTextLayer> TextLayerOf(CDocOCR& ocr, const std::string& file, std::ostream& err) {
    // ReadFrame reports its own error on `err`; an empty matrix means the page could not be read,
    // and the whole command then fails.
    const cv::Mat page = ReadFrame(file, "pdf", err);
    if (page.empty()) {
        return std::nullopt;
    }
    std::string gbk;
    std::vector<RegionText> lines;
    PdfTextLayer layer;
    // A failed recognition still yields an empty layer rather than nullopt. That keeps `layers`
    // one entry per page, so layer i still belongs to image i.
    if (!ocr.Recognize(page, gbk, nullptr, false, &lines)) {
        return layer;  // a page without text gets no text layer
    }
    for (const RegionText& line : lines) {
        std::vector<PdfTextChar> chars;
        for (const OcrCharacter& c : line.characters) {
            const std::optional<std::string> utf8 = OcrTextToUtf8(c.label);
            if (!utf8) {
                // One character label that cannot be turned into UTF-8 fails the whole page, and
                // with it the command.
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
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "pdf", {{"--ocr", OptionKind::kFlag}},
        [](const CArguments& a) { return a.Operands().size() >= 2; }, SettingsUse::kReadOnly,
        status);
    if (!setup) return status;
    const std::vector<std::string>& operands = setup->arguments.Operands();
    // The clash check below compares the name that will actually be written, after the .pdf
    // extension is put in place.
    const std::string output = ReplaceExtension(operands[0], ".pdf");
    const std::vector<std::string> pages(operands.begin() + 1, operands.end());
    // The output is written with NameClash::kReplace, so an output naming one of the images would
    // overwrite an input.
    if (OutputIsAnInput(output, pages, "pdf", context.err)) return 1;
    if (!CheckImageInputs(pages, "pdf", context.err)) return 1;
    std::vector<PdfTextLayer> layers;
    if (setup->arguments.Has("--ocr") || setup->settings.run.ocrSearchablePdf) {
        const std::filesystem::path templatePath = LocateOcrTemplate();
        CDocOCR ocr;
        // An empty template path short-circuits, so Initialize is never called with it.
        if (templatePath.empty() || !ocr.Initialize(templatePath.string())) {
            context.err << "velmora-cli pdf: 未找到文字识别库！ (" << kOcrTemplateName << ")\n";
            return 1;
        }
        if (setup->settings.run.ocrLanguageModel) {
            auto model = std::make_shared<CharLanguageModel>();
            const std::filesystem::path modelPath = LocateCharLanguageModel();
            // The language model is optional: a missing file or a failed load leaves recognition
            // without one and raises no error.
            if (!modelPath.empty() && model->Load(modelPath)) {
                ocr.SetLanguageModel(model);
            }
        }
        // The font is checked before any page is recognised, so a missing face fails at once
        // rather than after all the OCR work.
        if (PdfTextFontPath().first.empty()) {
            context.err << "velmora-cli pdf: no CJK TrueType face for the text layer "
                           "(fonts-wqy-microhei)\n";
            return 1;
        }
        for (const std::string& page : pages) {
            std::optional<PdfTextLayer> layer = TextLayerOf(ocr, page, context.err);
            if (!layer) {
                return 1;
            }
            layers.push_back(std::move(*layer));
        }
    }
    std::string why;
    const std::string written = WritePdfDocument(output, pages, NameClash::kReplace, &why, layers);
    if (written.empty()) {
        context.err << "velmora-cli pdf: could not write " << output << ": " << why << "\n";
        return 1;
    }
    context.out << written << "\n";
    return 0;
}

}  // namespace velmora::cli
