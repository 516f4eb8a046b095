#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "output/system_settings.h"

namespace velmora {

// The pair of cameras this station works with, from one device table entry.
struct CameraIdentity {
    std::string docVid;
    std::string docPid;
    std::string porVid;
    std::string porPid;
};

// Counts present devices for (PID, VID), as CountDevices does.
using DeviceCounter = std::function<int(const std::string& pid, const std::string& vid)>;

// The first device table entry whose document camera is present, in table
// order; nullopt when none is (the caller then tells the operator and quits).
// Entries that are not 16 characters long match nothing.
std::optional<CameraIdentity> SelectCameraPair(const std::vector<std::string>& deviceTable,
                                               const DeviceCounter& countDevices);

// Capture size and resolution of a document camera model; nullopt for a
// model outside the table.
struct ModelDefaults {
    int width = 0;
    int height = 0;
    int dpi = 0;
};
std::optional<ModelDefaults> DefaultsForModel(const std::string& vid, const std::string& pid);

// Start-up defaults. When no document size was ever chosen (width or height
// negative) the model table sets it and both resolutions; false when the
// model is not in the table, which ends start-up without a camera. A stored
// size skips the table. A portrait size that was never chosen becomes
// 640 x 480 either way.
bool ApplyModelDefaults(SystemSettings& settings);

// Index of the model for the settings page's defaults (0 for unknown models).
int ModelIndex(const std::string& vid, const std::string& pid);

// One row of the resolution list; capabilityIndex is -1 for a size the
// camera does not deliver natively (the nearest native size is then used).
struct ResolutionEntry {
    int width = 0;
    int height = 0;
    int capabilityIndex = -1;
    bool operator==(const ResolutionEntry&) const = default;
};

// The distinct capability sizes in capability order, followed by the
// model's extra sizes. Empty when the camera reports no capability.
std::vector<ResolutionEntry> BuildResolutionList(const std::string& vid, const std::string& pid,
                                                 const std::vector<cv::Size>& capabilities);

}  // namespace velmora
