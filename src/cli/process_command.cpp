#include <chrono>
#include <ctime>
#include <ostream>
#include <thread>


#include "capture/capture_collector.h"
#include "capture/capture_commands.h"
#include "capture/still_image_source.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "cli/settings_options.h"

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
    std::string configPath;
    std::optional<std::string> freeName;
    std::vector<SettingOverride> overrides;
    std::vector<std::string> images;
    const std::vector<std::string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--config" && hasValue) {
            configPath = args[++i];
        } else if (arg == "--name" && hasValue) {
            freeName = args[++i];
        } else if (arg == "--set" && hasValue) {
            const std::optional<SettingOverride> o = ParseOverride(args[++i]);
            if (!o) {
                context.err << "velmora-cli process: --set takes SECTION/Key=VALUE, not '"
                            << args[i] << "'\n";
                return 2;
            }
            overrides.push_back(*o);
        } else if (arg == "--") {
            images.insert(images.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (arg.rfind("--", 0) == 0) {
            context.err << "velmora-cli process: unknown option '" << arg << "'\n";
            return 2;
        } else {
            images.push_back(arg);
        }
    }
    if (images.empty()) {
        context.err << "usage: velmora-cli process [--config FILE] [--set SECTION/Key=VALUE]... "
                       "[--name NAME] IMAGE...\n"
                       "  With OTHER/MERGE or IMAGE/PDFORTIF set, the pages of the run are merged\n"
                       "  or collected into one document, written when the run ends.\n";
        return 2;
    }

    std::optional<CommandSettings> settings = LoadCommandSettings(configPath, overrides,
                                                                  context.err);
    if (!settings) return 1;
    SystemSettings& run = settings->run;
    run.playSound = false;
    CCliPrompts prompts(context.err, freeName);
    // The merge or document the captures of one run feed, finished when the
    // run ends.
    CCaptureCollector collector;

    int status = 0;
    std::time_t lastCapture = 0;
    for (const std::string& image : images) {
        // Time-named captures of one second share a name and the later one
        // replaces the earlier. At the camera that takes two presses within a
        // second; a batch here would do it all the time and lose pages, so
        // each capture waits for a second of its own.
        if (run.typeOfImageName == NamingMode::kTime) {
            while (std::time(nullptr) == lastCapture) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            lastCapture = std::time(nullptr);
        }
        const cv::Mat frame = ReadFrame(image, "process", context.err);
        if (frame.empty()) {
            status = 1;
            continue;
        }
        const std::optional<IntRect> rect =
            run.cutPageType == CropMode::kCustomRect ? std::optional<IntRect>(run.documentRect) : std::nullopt;
        CStillImageSource camera(frame, rect);
        CameraSet cameras;
        cameras.document = &camera;
        const CaptureOutcome outcome =
            RunCaptureCommand(CaptureKind::kCapture, run, cameras, prompts, collector);
        for (const std::string& path : outcome.outputPaths) context.out << path << "\n";
        if (outcome.pageCount > outcome.savedPaths.size()) {
            context.err << "velmora-cli process: " << (outcome.pageCount - outcome.savedPaths.size())
                        << " page(s) of '" << image << "' could not be written under "
                        << run.currentFolder << "\n";
            status = 1;
        } else if (outcome.pageCount == 0) {
            context.err << "velmora-cli process: '" << image << "' gave no page\n";
            status = 1;
        }
    }

    const std::optional<std::string> finished =
        collector.Finish([&prompts](const std::string& message) { prompts.ShowMessage(message); });
    if (!finished) {
        context.err << "velmora-cli process: the " << (run.merge ? "merged image" : "document")
                    << " could not be written; every page was kept\n";
        status = 1;
    } else if (!finished->empty()) {
        context.out << *finished << "\n";
    }

    // The running number survives the run, as the program keeps it at exit;
    // the --set values do not.
    settings->stored.index = run.index;
    if (!settings->stored.Save()) {
        context.err << "velmora-cli process: cannot write the settings file "
                    << settings->stored.ini.Path().string() << "\n";
        status = 1;
    }
    return status;
}

}  // namespace velmora::cli
