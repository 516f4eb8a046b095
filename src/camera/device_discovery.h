#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "camera/virtual_camera_config.h"

namespace velmora {

enum class DeviceKind { V4l2, Virtual };

// One video-capture device as the enumeration sees it.
struct VideoDeviceRecord {
    // Carries "vid_XXXX&pid_XXXX" for USB cameras (lower-case hex), so the
    // pair rules can match it.
    std::string devicePath;
    // The driver's card name for V4L2, the configured name for a virtual one.
    std::string friendlyName;
    DeviceKind kind = DeviceKind::V4l2;
    std::string node;       // /dev/videoN of a V4L2 device
    std::string sysfsDir;   // its class/video4linux entry, for the input device
    int virtualIndex = -1;  // index into DeviceEnvironment::virtualCameras
};

// Where devices are looked for. Tests point the roots at a fake tree.
struct DeviceEnvironment {
    std::filesystem::path sysfsRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
    std::vector<VirtualCameraConfig> virtualCameras;
};

// The process-wide environment every discovery call uses by default. The
// front ends add the virtual camera here when asked to.
DeviceEnvironment CurrentDeviceEnvironment();
void SetDeviceEnvironment(const DeviceEnvironment& environment);

// Every capture device, real ones first in node order, then the virtual
// cameras. Enumerated afresh on each call.
std::vector<VideoDeviceRecord> EnumerateVideoDevices(
    const DeviceEnvironment& environment = CurrentDeviceEnvironment());

// True when the path holds "vid_" and "pid_" followed by the given four
// characters, compared without regard to case; false when VID or PID is empty.
bool MatchDevicePath(const std::string& devicePath, const std::string& vid, const std::string& pid);

// Number of devices whose path matches; -1 when VID or PID is empty.
int CountDevices(const std::string& pid, const std::string& vid,
                 const DeviceEnvironment& environment = CurrentDeviceEnvironment());

// The index-th matching device in enumeration order.
std::optional<VideoDeviceRecord> FindDevice(
    const std::string& vid, const std::string& pid, int index,
    const DeviceEnvironment& environment = CurrentDeviceEnvironment());
// The first device whose friendly name equals the name exactly.
std::optional<VideoDeviceRecord> FindDeviceByName(
    const std::string& friendlyName,
    const DeviceEnvironment& environment = CurrentDeviceEnvironment());
// Like FindDevice, with the friendly name equal as well (without regard to case).
std::optional<VideoDeviceRecord> FindDeviceByNameAndId(
    const std::string& vid, const std::string& pid, const std::string& friendlyName, int index,
    const DeviceEnvironment& environment = CurrentDeviceEnvironment());

// The camera's own input device (/dev/input/eventN) that reports its
// snapshot button, found under the same USB interface; "" when none.
std::string FindSnapshotInputDevice(
    const VideoDeviceRecord& device,
    const DeviceEnvironment& environment = CurrentDeviceEnvironment());

}  // namespace velmora
