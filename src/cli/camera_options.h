#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/option_parsing.h"
#include "cli/settings_options.h"
#include "station/command_station.h"

namespace velmora::cli {

// The options every camera command takes besides the common ones:
// --virtual-camera[=SOURCE] and --profile FILE.
std::vector<OptionSpec> CameraOptionSpecs(std::vector<OptionSpec> own);

struct CameraOptions {
    std::optional<std::string> virtualSource;  // set by --virtual-camera[=SOURCE]
    std::string profilePath;                   // --profile FILE (default: data.dat as found)
};
CameraOptions TakeCameraOptions(const CArguments& arguments);

// What the operator is told when the camera goes away while it runs.
inline const std::string kCameraLostMessage = CameraProblemText(CameraProblem::kDocumentUnplugged);

// Adds the virtual camera asked for, prepares the output folder and opens
// the station's camera for `command`. Errors go to `err` prefixed with the
// command's name; null then.
std::unique_ptr<CCommandStation> OpenCommandStation(const CameraOptions& options,
                                                    CommandSettings settings,
                                                    const std::string& command, std::ostream& err);

}  // namespace velmora::cli
