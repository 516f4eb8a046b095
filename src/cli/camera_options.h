#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "camera/camera_startup.h"
#include "cli/option_parsing.h"
#include "cli/settings_options.h"

namespace velmora::cli {

// The options every camera command takes besides the common ones:
// --virtual-camera[=SOURCE] and --profile FILE.
std::vector<OptionSpec> CameraOptionSpecs(std::vector<OptionSpec> own);

struct CameraOptions {
    std::optional<std::string> virtualSource;  // set by --virtual-camera[=SOURCE]
    std::string profilePath;                   // --profile FILE (default: data.dat as found)
};
CameraOptions TakeCameraOptions(const CArguments& arguments);

// The document camera running as at program start, with the settings it
// runs under. Owns the camera; tears it down when it goes away.
struct CameraSession {
    CommandSettings settings;
    std::unique_ptr<CCaptureDevice> camera;
    // Set by the camera's streaming thread when the camera goes away.
    std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);
};

// What the operator is told when the camera goes away while it runs.
inline constexpr const char* kCameraLostMessage = "高拍仪设备被拔出或接触不良，请检查！";

// Loads the profile, prepares the output folder, starts the document camera
// and waits for its first frame. Errors go to `err` prefixed with the
// command's name.
std::optional<CameraSession> OpenCameraSession(const CameraOptions& options,
                                               CommandSettings settings, const std::string& command,
                                               std::ostream& err);

// Stores the running number a capture of the session just raised. False
// when the file does not hold it afterwards.
bool StoreSessionIndex(CameraSession& session);

// Writes back what the program keeps at exit: the running number and the
// defaults of the camera model chosen at this start, worked out from what
// the file holds, so that no --set value reaches the file. False when the
// file cannot be written.
bool SaveSessionSettings(CameraSession& session);

}  // namespace velmora::cli
