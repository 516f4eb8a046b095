#include "cli/camera_session.h"

#include "camera/camera_models.h"

namespace velmora::cli {

std::vector<OptionSpec> CameraOptionSpecs(std::vector<OptionSpec> own) {
    own.push_back({"--virtual-camera", OptionKind::kOptionalValue});
    own.push_back({"--profile", OptionKind::kValue});
    return own;
}

CameraOptions TakeCameraOptions(const CArguments& arguments) {
    CameraOptions options;
    options.virtualSource = arguments.Value("--virtual-camera");
    options.profilePath = arguments.Value("--profile").value_or("");
    return options;
}

std::optional<CameraSession> OpenCameraSession(const CameraOptions& options,
                                               CommandSettings settings, const std::string& command,
                                               std::ostream& err) {
    if (options.virtualSource) AddVirtualCamera(*options.virtualSource);
    const std::string profilePath =
        options.profilePath.empty() ? DefaultProfilePath() : options.profilePath;
    COemProfile profile;
    std::string why;
    if (profile.LoadProfile(profilePath, &why) != 0) {
        err << "velmora-cli " << command << ": the OEM profile '" << profilePath << "' " << why
            << "\n";
        return std::nullopt;
    }
    if (!PrepareOutputFolder(settings.run, command, err)) return std::nullopt;
    CameraSession session{std::move(settings), nullptr};
    session.settings.run.playSound = false;
    CameraEventSink events = [lost = session.lost](CameraEvent event) {
        if (event == CameraEvent::DeviceLost) lost->store(true);
    };
    DocumentCameraStart start = StartDocumentCamera(
        profile, session.settings.run, std::move(events), [&err, command](const std::string& m) {
            err << "velmora-cli " << command << ": " << m << "\n";
        });
    if (!start.camera) {
        err << "velmora-cli " << command << ": " << start.error << "\n";
        return std::nullopt;
    }
    session.camera = std::move(start.camera);
    if (!session.camera->WaitForFrames(1, 20000)) {
        err << "velmora-cli " << command << ": the camera delivered no frame\n";
        return std::nullopt;
    }
    return session;
}

bool StoreSessionIndex(CameraSession& session) {
    session.settings.stored.index = session.settings.run.index;
    return session.settings.stored.StoreRunningNumber();
}

bool SaveSessionSettings(CameraSession& session) {
    SystemSettings& stored = session.settings.stored;
    const SystemSettings& run = session.settings.run;
    stored.index = run.index;
    // The model's defaults fill what the file leaves unchosen, as at the
    // program's start; the run's own values may carry --set overrides.
    stored.docVid = run.docVid;
    stored.docPid = run.docPid;
    ApplyModelDefaults(stored);
    return stored.Save();
}

}  // namespace velmora::cli
