#include <chrono>
#include <ctime>
#include <ostream>
#include <thread>

#include "capture/capture_collector.h"
#include "capture/capture_commands.h"
#include "capture/still_image_source.h"
#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "output/image_pages.h"

namespace velmora::cli {

namespace {

// The command line as the person at the station: messages on standard
// error, the free name from --name.
class CCliPrompts : public ICapturePrompts {
public:
    CCliPrompts(std::ostream& err, std::optional<std::string> freeName)
        : m_err(err), m_freeName(std::move(freeName)) {}

    void ShowMessage(const std::string& message) override {
        m_err << "velmora-cli: " << message << "\n";
    }
    std::optional<std::string> PromptFreeName() override { return m_freeName; }

private:
    std::ostream& m_err;
    std::optional<std::string> m_freeName;
};

}  // namespace

int RunProcess(CommandContext& context) {
    int status = 0;
    std::optional<CommandSetup> setup = SetUpCommand(
        context, "process", {{"--name", OptionKind::kValue}},
        [](const CArguments& a) { return !a.Operands().empty(); }, SettingsUse::kStored, status);
    if (!setup) return status;
    const std::vector<std::string>& images = setup->arguments.Operands();
    const std::optional<std::string> freeName = setup->arguments.Value("--name");
    if (freeName && !CheckFreeName(*freeName, "process", context.err)) return 2;
    SystemSettings& stored = setup->settings.stored;
    SystemSettings& run = setup->settings.run;
    if (!PrepareOutputFolder(run, "process", context.err)) return 1;
    run.playSound = false;
    CCliPrompts prompts(context.err, freeName);
    // The merge or document the captures of one run feed. Nobody confirms a
    // merge here, so each pair is merged as soon as it is complete.
    CCaptureCollector collector(CCaptureCollector::MergePairing::kPairsInOrder);
    const auto reportCollected = [&] {
        for (const std::string& path : collector.TakeMerged()) context.out << path << "\n";
        for (const std::string& failure : collector.TakeFailures()) {
            context.err << "velmora-cli process: not merged: " << failure
                        << "; every page was kept\n";
            status = 1;
        }
    };

    bool indexStoreFailed = false;
    std::time_t lastCapture = 0;
    for (const std::string& image : images) {
        // Time-named captures of one second would share a name; the later
        // one takes the next free name ("-1"), but a batch keeps its pages in
        // order by the second, as presses at the camera would be.
        if (run.typeOfImageName == NamingMode::kTime) {
            while (std::time(nullptr) == lastCapture) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            lastCapture = std::time(nullptr);
        }
        // A camera frame is one picture; taking the first page of a
        // multi-page TIFF and dropping the rest silently would lose pages.
        if (const int pages = ImageFilePageCount(image); pages > 1) {
            context.err << "velmora-cli process: '" << image << "' holds " << pages
                        << " pages, and a capture takes one picture; give each page as a file "
                           "of its own (velmora-cli pdf and tiff take every page)\n";
            status = 1;
            continue;
        }
        const cv::Mat frame = ReadFrame(image, "process", context.err);
        if (frame.empty()) {
            status = 1;
            continue;
        }
        const std::optional<IntRect> rect = run.cutPageType == CropMode::kCustomRect
                                                ? std::optional<IntRect>(run.documentRect)
                                                : std::nullopt;
        CStillImageSource camera(frame, rect);
        CameraSet cameras;
        cameras.document = &camera;
        const CaptureOutcome outcome =
            RunCaptureCommand(CaptureKind::kCapture, run, cameras, prompts, collector);
        for (const std::string& path : outcome.outputPaths) context.out << path << "\n";
        reportCollected();
        for (const std::string& failure : outcome.failures) {
            context.err << "velmora-cli process: a page of '" << image
                        << "' could not be written: " << failure << "\n";
        }
        if (outcome.pageCount > outcome.savedPaths.size()) {
            status = 1;
        } else if (outcome.pageCount == 0) {
            context.err << "velmora-cli process: '" << image << "' gave no page\n";
            status = 1;
        }
        if (outcome.indexRaised) {
            // Stored at once, so that a run that ends early, or a run beside
            // this one, never counts from an old number.
            stored.index = run.index;
            if (!stored.StoreRunningNumber() && !indexStoreFailed) {
                context.err << "velmora-cli process: cannot store the running number (IMAGE/INDEX="
                            << run.index << ") in " << stored.ini.Path().string()
                            << "; the next run would count from an old number\n";
                indexStoreFailed = true;
                status = 1;
            }
        }
    }

    const std::optional<std::string> finished =
        collector.Finish([&prompts](const std::string& message) { prompts.ShowMessage(message); });
    if (!finished) {
        for (const std::string& failure : collector.TakeFailures()) {
            if (!failure.empty()) context.err << "velmora-cli process: " << failure << "\n";
        }
        context.err << "velmora-cli process: the " << (run.merge ? "merged image" : "document")
                    << " could not be written; every page was kept\n";
        status = 1;
    } else if (!finished->empty()) {
        context.out << *finished << "\n";
    }
    return status;
}

}  // namespace velmora::cli
