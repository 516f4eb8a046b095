#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "camera/camera_startup.h"
#include "cli/settings_options.h"

namespace velmora::cli {

// Options every camera command takes.
struct CameraOptions {
    std::optional<std::string> virtualSource;  // set by --virtual-camera[=SOURCE]
    std::string configPath;                    // --config FILE
    std::string profilePath;                   // --profile FILE (default: data.dat as found)
    std::vector<SettingOverride> overrides;    // --set SECTION/Key=VALUE
};

// Takes one of the common options at args[i] (advancing i past its value);
// false when args[i] is not one of them. `bad` is set for a malformed value.
bool TakeCameraOption(const std::vector<std::string>& args, size_t& i, CameraOptions& options, bool& bad);

// The document camera running as at program start, with the settings it
// runs under. Owns the camera; tears it down when it goes away.
struct CameraSession {
    CommandSettings settings;
    std::unique_ptr<CCaptureDevice> camera;
};

// Loads the profile and settings, starts the document camera and waits for
// its first frame. Errors go to `err` prefixed with the command's name.
std::optional<CameraSession> OpenCameraSession(const CameraOptions& options, const std::string& command,
                                               std::ostream& err);

// Writes back what the program keeps at exit: the running number and the
// model defaults chosen at this start. False when the file cannot be written.
bool SaveSessionSettings(CameraSession& session);

}  // namespace velmora::cli
