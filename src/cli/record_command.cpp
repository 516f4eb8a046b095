#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "cli/camera_session.h"
#include "cli/commands.h"
#include "output/naming.h"

namespace velmora::cli {

namespace {
const char* kUsage =
    "usage: velmora-cli record [--virtual-camera[=SOURCE]] [--config FILE] --seconds S "
    "[--encoder NAME] [--name NAME] [--profile FILE]\n";
}  // namespace

int RunRecord(CommandContext& context) {
    CameraOptions options;
    double seconds = -1;
    std::string encoder = CRecorder::kDefaultEncoder;
    std::optional<std::string> freeName;
    const std::vector<std::string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        bool bad = false;
        if (TakeCameraOption(args, i, options, bad)) {
            if (bad) {
                context.err << kUsage;
                return 2;
            }
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::atof(args[++i].c_str());
        } else if (args[i] == "--encoder" && i + 1 < args.size()) {
            encoder = args[++i];
        } else if (args[i] == "--name" && i + 1 < args.size()) {
            freeName = args[++i];
        } else {
            context.err << kUsage;
            return 2;
        }
    }
    if (seconds <= 0) {
        context.err << kUsage;
        return 2;
    }

    std::optional<CameraSession> session = OpenCameraSession(options, "record", context.err);
    if (!session) return 1;
    const SystemSettings& run = session->settings.run;
    const std::string base = MakeOutputName(run, 0, [&freeName] { return freeName; });
    if (base.empty()) {
        context.err << "velmora-cli record: no output name (give --name with the free-name scheme)\n";
        return 1;
    }
    const std::string path = base + ".avi";
    CCaptureDevice& camera = *session->camera;
    const RecordPrepareStatus prepared =
        camera.PrepareRecording(0, run.docVid, run.docPid, path, -1, encoder);
    if (prepared != RecordPrepareStatus::kPrepared) {
        context.err << "velmora-cli record: cannot prepare the recording (status "
                    << static_cast<int>(prepared) << ")\n";
        return 1;
    }
    if (!camera.StartRecording()) {
        camera.StopRecording();
        context.err << "velmora-cli record: the recording did not start\n";
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    camera.StopRecording();
    const int64_t frames = camera.RecordedFrames();
    camera.Teardown();
    context.out << path << "\n";
    context.err << "velmora-cli record: " << frames << " frames of " << camera.GetSize().width << "x"
                << camera.GetSize().height << "\n";
    if (!SaveSessionSettings(*session)) {
        context.err << "velmora-cli record: cannot write the settings file\n";
        return 1;
    }
    return frames > 0 ? 0 : 1;
}

}  // namespace velmora::cli
