#include <chrono>
#include <ctime>
#include <ostream>
#include <thread>


#include "capture/capture_commands.h"
#include "capture/grab_pages.h"
#include "capture/still_image_source.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "cli/settings_options.h"
#include "output/document_job.h"
#include "output/merge_session.h"

namespace velmora::cli {

namespace {

// The command line as the window around the capture command: each image in
// turn as the document camera, messages on standard error, the free name
// from --name, and the merge session or document that the captures of one
// run feed, finished when the run ends.
class CProcessHost : public ICaptureHost {
public:
    CProcessHost(std::ostream& err, std::optional<std::string> freeName)
        : m_err(err), m_freeName(std::move(freeName)) {}

    void SetCamera(IFrameSource* camera) { m_camera = camera; }

    bool HasDocumentCamera() override { return m_camera != nullptr; }
    std::vector<cv::Mat> GrabPages(const SystemSettings& live) override {
        CameraSet cameras;
        cameras.document = m_camera;
        return velmora::GrabPages(live, cameras);
    }
    void ShowMessage(const std::string& message) override {
        m_err << "velmora-cli: " << message << "\n";
    }
    std::optional<std::string> PromptFreeName() override { return m_freeName; }

    bool IsMergeOpen() override { return m_merge.has_value(); }
    void OpenMerge(const SystemSettings& settings, const std::string& baseName) override {
        m_merge.emplace(settings, baseName);
    }
    void AddToMerge(const std::string& path) override { m_merge->AddImage(path); }

    bool IsDocumentOpen() override { return m_document.has_value(); }
    void OpenDocument(int kind, const SystemSettings& settings,
                      const std::string& documentPath) override {
        m_document.emplace(documentPath, static_cast<CDocumentJob::Kind>(kind), settings);
    }
    void AddToDocument(const std::string& path) override { m_document->AppendPage(path); }

    // Writes what the run collected, as the operator's "合并图像" or "确定"
    // would: the document (then discarded by its source-page rule) or the
    // merged pair. Returns the file written, "" when there was nothing to
    // finish, nullopt on failure.
    std::optional<std::string> Finish() {
        if (m_document) {
            const bool written = m_document->WriteDocument();
            const std::string path = m_document->DocumentPath();
            m_document->Discard();
            m_document.reset();
            if (!written) return std::nullopt;
            return path;
        }
        if (m_merge) {
            const auto outcome = m_merge->Confirm(
                [this](const std::string& message) { ShowMessage(message); });
            const std::string path = m_merge->MergedPath();
            m_merge.reset();
            if (outcome != CMergeSession::Outcome::kMerged) return std::nullopt;
            return path;
        }
        return "";
    }

private:
    IFrameSource* m_camera = nullptr;
    std::ostream& m_err;
    std::optional<std::string> m_freeName;
    std::optional<CMergeSession> m_merge;
    std::optional<CDocumentJob> m_document;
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
    CProcessHost host(context.err, freeName);

    int status = 0;
    std::time_t lastCapture = 0;
    for (const std::string& image : images) {
        // Time-named captures of one second share a name and the later one
        // replaces the earlier. At the camera that takes two presses within a
        // second; a batch here would do it all the time and lose pages, so
        // each capture waits for a second of its own.
        if (run.typeOfImageName == 1) {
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
            run.cutPageType == 2 ? std::optional<IntRect>(run.documentRect) : std::nullopt;
        CStillImageSource camera(frame, rect);
        host.SetCamera(&camera);
        const CaptureOutcome outcome = RunCaptureCommand(run, host);
        host.SetCamera(nullptr);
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

    if (const std::optional<std::string> finished = host.Finish(); !finished) {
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
