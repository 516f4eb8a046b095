#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "camera/camera_frame_source.h"
#include "capture/capture_commands.h"
#include "cli/camera_session.h"
#include "cli/commands.h"

namespace velmora::cli {

namespace {

// The command line as the person at the station: messages on standard error.
class CCameraPrompts : public ICapturePrompts {
public:
    explicit CCameraPrompts(std::ostream& err) : m_err(err) {}
    void ShowMessage(const std::string& message) override {
        m_err << "velmora-cli: " << message << "\n";
    }

private:
    std::ostream& m_err;
};

const char* kUsage =
    "usage: velmora-cli capture [--virtual-camera[=SOURCE]] [--config FILE] [--count N] "
    "[--interval SECONDS] [--set SECTION/Key=VALUE]... [--profile FILE]\n";

}  // namespace

int RunCapture(CommandContext& context) {
    CameraOptions options;
    int count = 1;
    double interval = 1.0;
    const std::vector<std::string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        bool bad = false;
        if (TakeCameraOption(args, i, options, bad)) {
            if (bad) {
                context.err << kUsage;
                return 2;
            }
        } else if (args[i] == "--count" && i + 1 < args.size()) {
            count = std::atoi(args[++i].c_str());
        } else if (args[i] == "--interval" && i + 1 < args.size()) {
            interval = std::atof(args[++i].c_str());
        } else {
            context.err << kUsage;
            return 2;
        }
    }
    if (count < 1 || interval < 0) {
        context.err << kUsage;
        return 2;
    }

    std::optional<CameraSession> session = OpenCameraSession(options, "capture", context.err);
    if (!session) return 1;
    SystemSettings& run = session->settings.run;
    if (run.merge || run.pdfOrTif != DocumentMode::kNone) {
        context.err << "velmora-cli capture: merge and document modes collect pages in the desktop "
                       "program; switch them off for the command line\n";
        return 2;
    }
    const std::optional<IntRect> rect =
        run.cutPageType == CropMode::kCustomRect ? std::optional<IntRect>(run.documentRect) : std::nullopt;
    CCameraFrameSource source(*session->camera, rect);
    CameraSet cameras;
    cameras.document = &source;
    CCameraPrompts prompts(context.err);
    ICaptureOutputs noOutputs;

    int status = 0;
    for (int shot = 0; shot < count; ++shot) {
        if (shot > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(interval));
            // Each capture takes a frame that arrived after the previous one.
            session->camera->WaitForFrames(1, 5000);
        }
        const CaptureOutcome outcome =
            RunCaptureCommand(CaptureKind::kCapture, run, cameras, prompts, noOutputs);
        for (const std::string& path : outcome.outputPaths) context.out << path << "\n";
        context.out.flush();
        if (outcome.pageCount == 0) {
            context.err << "velmora-cli capture: capture " << shot + 1 << " gave no page\n";
            status = 1;
        } else if (outcome.pageCount > outcome.savedPaths.size()) {
            context.err << "velmora-cli capture: " << (outcome.pageCount - outcome.savedPaths.size())
                        << " page(s) could not be written under " << run.currentFolder << "\n";
            status = 1;
        }
    }
    session->camera->Teardown();
    if (!SaveSessionSettings(*session)) {
        context.err << "velmora-cli capture: cannot write the settings file\n";
        status = 1;
    }
    return status;
}

}  // namespace velmora::cli
