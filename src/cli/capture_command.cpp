#include <chrono>
#include <ostream>
#include <thread>

#include "camera/camera_frame_source.h"
#include "capture/capture_commands.h"
#include "cli/camera_session.h"
#include "cli/command_setup.h"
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

}  // namespace

int RunCapture(CommandContext& context) {
    int status = 0;
    std::optional<CommandSetup> setup = SetUpCommand(
        context, "capture",
        CameraOptionSpecs({{"--count", OptionKind::kValue}, {"--interval", OptionKind::kValue}}),
        [](const CArguments& a) { return a.Operands().empty(); }, SettingsUse::kStored, status);
    if (!setup) return status;
    int count = 1;
    double interval = 1.0;
    if (const std::optional<std::string> text = setup->arguments.Value("--count")) {
        const std::optional<int> value = ParseIntInRange(*text, 1, 1'000'000);
        if (!value) {
            context.err << "velmora-cli capture: --count takes a whole number, 1..1000000\n";
            return 2;
        }
        count = *value;
    }
    if (const std::optional<std::string> text = setup->arguments.Value("--interval")) {
        const std::optional<double> value = ParseSeconds(*text, 0, 86400);
        if (!value) {
            context.err << "velmora-cli capture: --interval takes seconds, 0..86400\n";
            return 2;
        }
        interval = *value;
    }

    std::optional<CameraSession> session = OpenCameraSession(
        TakeCameraOptions(setup->arguments), std::move(setup->settings), "capture", context.err);
    if (!session) return 1;
    SystemSettings& run = session->settings.run;
    if (run.merge || run.pdfOrTif != DocumentMode::kNone) {
        context.err << "velmora-cli capture: merge and document modes collect pages in the desktop "
                       "program; switch them off for the command line\n";
        return 2;
    }
    const std::optional<IntRect> rect = run.cutPageType == CropMode::kCustomRect
                                            ? std::optional<IntRect>(run.documentRect)
                                            : std::nullopt;
    CCameraFrameSource source(*session->camera, rect);
    CameraSet cameras;
    cameras.document = &source;
    CCameraPrompts prompts(context.err);
    ICaptureOutputs noOutputs;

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
        for (const std::string& failure : outcome.failures) {
            context.err << "velmora-cli capture: a page could not be written: " << failure << "\n";
        }
        if (outcome.indexRaised && !StoreSessionIndex(*session)) {
            context.err << "velmora-cli capture: cannot store the running number (IMAGE/INDEX)\n";
            status = 1;
        }
        if (outcome.pageCount == 0) {
            context.err << "velmora-cli capture: capture " << shot + 1 << " gave no page\n";
            status = 1;
        } else if (outcome.pageCount > outcome.savedPaths.size()) {
            context.err << "velmora-cli capture: "
                        << (outcome.pageCount - outcome.savedPaths.size())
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
