/*
 * Runs the document detector on one image file and prints each page rectangle it finds as one JSON
 * line, with centre, size, angle and four corners. With --multi, every document in the frame is
 * reported. Without it, only DetectDocument's single result is reported, and only when it was
 * found. The detector's parameters come from the settings, which are loaded read-only.
 */
#include <ostream>
#include <sstream>

#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "capture/multi_document_detector.h"
#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"

namespace velmora::cli {

namespace {

std::string RectJson(const cv::RotatedRect& r) {
    std::ostringstream json;
    // Six significant digits, so a coordinate of 1234.5678 is printed as 1234.57.
    json.precision(6);
    json << "{\"center\":[" << r.center.x << "," << r.center.y << "],\"size\":[" << r.size.width
         << "," << r.size.height << "],\"angle\":" << r.angle << ",\"corners\":[";
    // RotatedRect::points order, which is how the preview outline is drawn.
    cv::Point2f corners[4];
    r.points(corners);
    for (int i = 0; i < 4; ++i) {
        json << (i ? "," : "") << "[" << corners[i].x << "," << corners[i].y << "]";
    }
    json << "]}";
    return json.str();
}

}  // namespace

int RunDetect(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "detect", {{"--multi", OptionKind::kFlag}},
        [](const CArguments& a) { return a.Operands().size() == 1; }, SettingsUse::kReadOnly,
        status);
    if (!setup) return status;
    const bool multi = setup->arguments.Has("--multi");
    // ReadFrame is given the command name and the error stream for its own message, so an empty
    // frame here only sets status 1.
    const cv::Mat frame = ReadFrame(setup->arguments.Operands()[0], "detect", context.err);
    if (frame.empty()) {
        return 1;
    }

    const DetectorParams params = DetectorParamsOf(setup->settings.run);
    std::vector<cv::RotatedRect> rects;
    if (multi) {
        rects = DetectDocuments(frame, params);
    } else {
        const DocumentDetection detection = DetectDocument(frame, params);
        if (detection.found) rects.push_back(detection.rect);
    }
    // Finding no page still gives status 0; the JSON line states that nothing was found.
    if (rects.empty()) {
        context.out << "{\"found\":false}\n";
        return 0;
    }
    for (const cv::RotatedRect& r : rects) context.out << RectJson(r) << "\n";
    return 0;
}

}  // namespace velmora::cli
