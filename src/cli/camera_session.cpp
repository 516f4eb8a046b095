/*
 * Opens a document-camera session for a command and writes its settings back. Each argument goes
 * through TakeCameraOption to fill CameraOptions. OpenCameraSession then loads the OEM profile and
 * the command settings, starts the camera and waits for the first frame. SaveSessionSettings later
 * copies the values the running camera settled on into the stored settings and saves them.
 */
#include "cli/camera_session.h"

namespace velmora::cli {

// Returns false for an argument it does not take, leaving it to the caller. It returns true for a
// consumed argument even when a malformed --set raised `bad`. A value-taking option at the end of
// the list is not taken.
bool TakeCameraOption(const std::vector<std::string>& args, size_t& i, CameraOptions& options, bool& bad) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--virtual-camera") {
        // A bare --virtual-camera sets an empty source. That differs from nullopt, which means no
        // virtual camera.
        options.virtualSource = "";
    } else if (arg.rfind("--virtual-camera=", 0) == 0) {
        // The value is whatever follows the 17 characters of "--virtual-camera=".
        options.virtualSource = arg.substr(17);
    } else if (arg == "--config" && hasValue) {
        options.configPath = args[++i];
    } else if (arg == "--profile" && hasValue) {
        options.profilePath = args[++i];
    } else if (arg == "--set" && hasValue) {
        std::optional<SettingOverride> o = ParseOverride(args[++i]);
        if (!o) bad = true;
        else options.overrides.push_back(*o);
    } else {
        return false;
    }
    return true;
}

std::optional<CameraSession> OpenCameraSession(const CameraOptions& options, const std::string& command,
                                               std::ostream& err) {
    if (options.virtualSource) AddVirtualCamera(*options.virtualSource);
    const std::string profilePath = options.profilePath.empty() ? DefaultProfilePath() : options.profilePath;
    COemProfile profile;
    // Any nonzero result from LoadProfile counts as failure.
    if (profile.LoadProfile(profilePath) != 0) {
        err << "velmora-cli " << command << ": cannot read the OEM profile '" << profilePath << "'\n";
        return std::nullopt;
    }
    std::optional<CommandSettings> settings = LoadCommandSettings(options.configPath, options.overrides, err);
    if (!settings) return std::nullopt;
    CameraSession session{*settings, nullptr};
    // Sound is switched off only in the run settings; the stored copy keeps its value.
    session.settings.run.playSound = false;
    DocumentCameraStart start = StartDocumentCamera(profile, session.settings.run, {}, [&err, command](const std::string& m) {
        err << "velmora-cli " << command << ": " << m << "\n";
    });
    if (!start.camera) {
        err << "velmora-cli " << command << ": " << start.error << "\n";
        return std::nullopt;
    }
    session.camera = std::move(start.camera);
    // The camera is destroyed with the session if no frame arrives, so a session is returned only
    // after the camera has delivered a frame.
    if (!session.camera->WaitForFrames(1, 20000)) {
        err << "velmora-cli " << command << ": the camera delivered no frame\n";
        return std::nullopt;
    }
    return session;
}

bool SaveSessionSettings(CameraSession& session) {
    SystemSettings& stored = session.settings.stored;
    const SystemSettings& run = session.settings.run;
    // The index is always copied back.
    stored.index = run.index;
    // Sizes and DPI are copied only where the stored width or height is negative. Stored values
    // that are not negative are kept as they are.
    if (stored.docCamWidth < 0 || stored.docCamHeight < 0) {
        stored.docCamWidth = run.docCamWidth;
        stored.docCamHeight = run.docCamHeight;
        stored.xDpi = run.xDpi;
        stored.yDpi = run.yDpi;
    }
    if (stored.porCamWidth < 0 || stored.porCamHeight < 0) {
        stored.porCamWidth = run.porCamWidth;
        stored.porCamHeight = run.porCamHeight;
    }
    return stored.Save();
}

}  // namespace velmora::cli
