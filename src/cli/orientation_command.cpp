/*
 * Runs the orientation command. It reads one image as a colour frame, loads the OCR template into
 * a text orientation detector and prints the detected angle. The detector gets a page finder built
 * on DeskewCrop. When the detector reaches no decision, the command still succeeds and prints "no
 * decision".
 */
#include <ostream>

#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "recognition/ocr_text.h"
#include "recognition/text_orientation_detector.h"

namespace velmora::cli {

int RunOrientation(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "orientation", {}, [](const CArguments& a) { return a.Operands().size() == 1; },
        SettingsUse::kReadOnly, status);
    if (!setup) return status;
    const cv::Mat frame = ReadFrame(setup->arguments.Operands()[0], "orientation", context.err);
    if (frame.empty()) {
        return 1;
    }
    const std::filesystem::path templatePath = LocateOcrTemplate();
    CTextOrientationDetector detector;
    // Initialize is skipped when no template is found, and both failures get the same message.
    if (templatePath.empty() || !detector.Initialize(templatePath.string())) {
        context.err << "velmora-cli orientation: 未找到文字识别库！ (" << kOcrTemplateName << ")\n";
        return 1;
    }
    // The page as the live preview outlines it, or the whole frame.
    const PageFinder findPage = [](const cv::Mat& image) -> std::optional<cv::Mat> {
        return DeskewCrop(image, kDeskewMargin);
    };
    int angle = 0;
    if (!detector.DetectInFrame(frame, findPage, angle)) {
        context.out << "no decision\n";
        return 0;
    }
    context.out << angle << "\n";
    return 0;
}

}  // namespace velmora::cli
