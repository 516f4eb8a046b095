#include <ostream>

#include <opencv2/imgcodecs.hpp>

#include "capture/capture_commands.h"
#include "capture/grab_pages.h"
#include "capture/still_image_source.h"
#include "cli/commands.h"
#include "cli/settings_options.h"

namespace velmora::cli {

namespace {

// The command line as the window around the capture command: one still
// image as the document camera, messages on standard error, the free name
// from --name.
class CProcessHost : public ICaptureHost {
public:
    CProcessHost(IFrameSource& camera, std::ostream& err, std::optional<std::string> freeName)
        : m_camera(camera), m_err(err), m_freeName(std::move(freeName)) {}

    bool HasDocumentCamera() override { return true; }
    std::vector<cv::Mat> GrabPages(const SystemSettings& live) override {
        CameraSet cameras;
        cameras.document = &m_camera;
        return velmora::GrabPages(live, cameras);
    }
    void ShowMessage(const std::string& message) override {
        m_err << "velmora-cli: " << message << "\n";
    }
    std::optional<std::string> PromptFreeName() override { return m_freeName; }

private:
    IFrameSource& m_camera;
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
                       "[--name NAME] IMAGE...\n";
        return 2;
    }

    std::optional<CommandSettings> settings = LoadCommandSettings(configPath, overrides,
                                                                  context.err);
    if (!settings) return 1;
    SystemSettings& run = settings->run;
    if (run.merge || run.pdfOrTif != 0) {
        context.err << "velmora-cli process: merge and document modes collect pages across "
                       "captures; use 'velmora-cli merge', 'pdf' or 'tiff' instead\n";
        return 2;
    }
    run.playSound = false;

    int status = 0;
    for (const std::string& image : images) {
        cv::Mat frame;
        try {
            frame = cv::imread(image, cv::IMREAD_COLOR);
        } catch (const cv::Exception&) {
            frame.release();
        }
        if (frame.empty()) {
            context.err << "velmora-cli process: cannot read image '" << image << "'\n";
            status = 1;
            continue;
        }
        const std::optional<IntRect> rect =
            run.cutPageType == 2 ? std::optional<IntRect>(run.documentRect) : std::nullopt;
        CStillImageSource camera(frame, rect);
        CProcessHost host(camera, context.err, freeName);
        const CaptureOutcome outcome = RunCaptureCommand(run, host);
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
