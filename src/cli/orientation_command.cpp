#include <ostream>


#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "recognition/ocr_text.h"
#include "recognition/text_orientation_detector.h"

namespace velmora::cli {

int RunOrientation(CommandContext& context) {
    if (context.args.size() != 1 || context.args[0].rfind("-", 0) == 0) {
        context.err << "usage: velmora-cli orientation IMAGE\n";
        return 2;
    }
    const cv::Mat frame = ReadFrame(context.args[0], "orientation", context.err);
    if (frame.empty()) {
        return 1;
    }
    const std::filesystem::path templatePath = LocateOcrTemplate();
    CTextOrientationDetector detector;
    if (templatePath.empty() || !detector.Initialize(templatePath.string())) {
        context.err << "velmora-cli orientation: 未找到文字识别库！ (" << kOcrTemplateName << ")\n";
        return 1;
    }
    // The page as the live preview outlines it, or the whole frame.
    const PageFinder findPage = [](const cv::Mat& image) -> std::optional<cv::Mat> {
        return DeskewCrop(image, 20);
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
