/*
 * Finds video capture devices by scanning the video4linux class directory under the environment's
 * sysfs root, making each capturing node a record with a node path under the dev root and a device
 * path string carrying the USB VID and PID, then appending the configured virtual cameras. Every
 * lookup enumerates afresh and matches against the device path text, so an index counts matching
 * devices in enumeration order. The environment is process-wide and handed out as copies under a
 * mutex, so each camera object keeps the one it was built with.
 */
#include "camera/device_discovery.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Guards g_environment: the front end sets it while camera objects read it.
std::mutex g_environmentMutex;
DeviceEnvironment g_environment;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A missing or unreadable file yields "", and trailing CR, LF and spaces are stripped.
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// "video12" -> 12, anything else -> -1.
int NodeNumber(const std::string& name) {
    // "video" without digits is rejected; the cap keeps a long digit string from overflowing int.
    if (name.rfind("video", 0) != 0 || name.size() == 5) return -1;
    int number = 0;
    for (size_t i = 5; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
        number = number * 10 + (name[i] - '0');
        if (number > 1000000) return -1;
    }
    return number;
}

// The USB device above a video node: the nearest ancestor holding idVendor
// and idProduct, staying inside the sysfs root.
std::optional<fs::path> UsbParent(const fs::path& classEntry, const fs::path& sysfsRoot) {
    std::error_code error;
    // The device link is resolved to a real path, then the walk goes up one directory at a time,
    // stopping at the sysfs or filesystem root; a node with no USB ancestor gets nullopt.
    fs::path device = fs::canonical(classEntry / "device", error);
    if (error) return std::nullopt;
    const fs::path root = fs::weakly_canonical(sysfsRoot, error);
    for (fs::path dir = device; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", error) && fs::exists(dir / "idProduct", error)) return dir;
        if (dir == root) break;
    }
    return std::nullopt;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

}  // namespace

DeviceEnvironment CurrentDeviceEnvironment() {
    std::lock_guard lock(g_environmentMutex);
    return g_environment;
}

void SetDeviceEnvironment(const DeviceEnvironment& environment) {
    std::lock_guard lock(g_environmentMutex);
    g_environment = environment;
}

std::vector<VideoDeviceRecord> EnumerateVideoDevices(const DeviceEnvironment& environment) {
    std::vector<VideoDeviceRecord> devices;
    const fs::path classDir = environment.sysfsRoot / "class" / "video4linux";
    std::error_code error;
    std::vector<std::pair<int, fs::path>> nodes;
    for (fs::directory_iterator it(classDir, error), end; !error && it != end;
         it.increment(error)) {
        int number = NodeNumber(it->path().filename().string());
        if (number >= 0) nodes.emplace_back(number, it->path());
    }
    // Sorted by node number, so video2 precedes video10, which name order would reverse.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [number, entry] : nodes) {
        // A UVC camera has a second node for metadata (index 1); only the
        // first node of a device captures pictures.
        const std::string index = ReadFirstLine(entry / "index");
        // A node without a readable index file is kept.
        if (!index.empty() && index != "0") continue;
        VideoDeviceRecord record;
        record.kind = DeviceKind::V4l2;
        record.friendlyName = ReadFirstLine(entry / "name");
        record.node = (environment.devRoot / entry.filename()).string();
        record.sysfsDir = entry.string();
        if (std::optional<fs::path> usb = UsbParent(entry, environment.sysfsRoot)) {
            // For example "usb:1-2#vid_1a2b&pid_3c4d#/dev/video0"; the IDs are lowered to suit
            // MatchDevicePath's lowered comparison.
            record.devicePath = "usb:" + usb->filename().string() + "#vid_" +
                                Lower(ReadFirstLine(*usb / "idVendor")) + "&pid_" +
                                Lower(ReadFirstLine(*usb / "idProduct")) + "#" + record.node;
        } else {
            record.devicePath = "platform:" + record.node;
        }
        devices.push_back(record);
    }
    // Virtual cameras follow the real ones, each keeping its configuration position as index even
    // when an earlier one is skipped.
    for (size_t i = 0; i < environment.virtualCameras.size(); ++i) {
        const VirtualCameraConfig& config = environment.virtualCameras[i];
        // A pulled-out virtual camera leaves the enumeration like a real one.
        if (config.remote && config.remote->IsUnplugged()) continue;
        VideoDeviceRecord record;
        record.kind = DeviceKind::Virtual;
        record.friendlyName = config.friendlyName;
        record.devicePath = "virtual:" + std::to_string(i) + "#vid_" + Lower(config.vid) + "&pid_" +
                            Lower(config.pid) + "#velmora";
        record.virtualIndex = static_cast<int>(i);
        devices.push_back(record);
    }
    return devices;
}

bool MatchDevicePath(const std::string& devicePath, const std::string& vid,
                     const std::string& pid) {
    if (vid.empty() || pid.empty()) return false;
    const std::string path = Lower(devicePath);
    // Only the first "vid_" and "pid_" in the lowered path are examined, four characters each, so
    // case does not matter.
    size_t v = path.find("vid_");
    size_t p = path.find("pid_");
    if (v == std::string::npos || p == std::string::npos) return false;
    // compare() on a shorter tail compares fewer characters and so differs.
    return path.compare(v + 4, 4, Lower(vid)) == 0 && path.compare(p + 4, 4, Lower(pid)) == 0;
}

int CountDevices(const std::string& pid, const std::string& vid,
                 const DeviceEnvironment& environment) {
    // -1 tells a missing ID apart from zero devices.
    if (vid.empty() || pid.empty()) return -1;
    int count = 0;
    for (const VideoDeviceRecord& device : EnumerateVideoDevices(environment)) {
        if (MatchDevicePath(device.devicePath, vid, pid)) ++count;
    }
    return count;
}

std::optional<VideoDeviceRecord> FindDevice(const std::string& vid, const std::string& pid,
                                            int index, const DeviceEnvironment& environment) {
    if (vid.empty() || pid.empty() || index < 0) return std::nullopt;
    int seen = 0;
    for (const VideoDeviceRecord& device : EnumerateVideoDevices(environment)) {
        // The count advances only on matches, so index 1 returns the second matching device.
        if (MatchDevicePath(device.devicePath, vid, pid) && seen++ == index) return device;
    }
    return std::nullopt;
}

std::optional<VideoDeviceRecord> FindDeviceByName(const std::string& friendlyName,
                                                  const DeviceEnvironment& environment) {
    for (const VideoDeviceRecord& device : EnumerateVideoDevices(environment)) {
        // The first device with exactly this name, case included; no index and no case folding,
        // unlike FindDeviceByNameAndId.
        if (device.friendlyName == friendlyName) return device;
    }
    return std::nullopt;
}

std::optional<VideoDeviceRecord> FindDeviceByNameAndId(const std::string& vid,
                                                       const std::string& pid,
                                                       const std::string& friendlyName, int index,
                                                       const DeviceEnvironment& environment) {
    if (vid.empty() || pid.empty() || index < 0) return std::nullopt;
    int seen = 0;
    for (const VideoDeviceRecord& device : EnumerateVideoDevices(environment)) {
        if (MatchDevicePath(device.devicePath, vid, pid) &&
            SameIgnoringCase(device.friendlyName, friendlyName) && seen++ == index) {
            return device;
        }
    }
    return std::nullopt;
}

std::string FindSnapshotInputDevice(const VideoDeviceRecord& device,
                                    const DeviceEnvironment& environment) {
    // Virtual cameras and records without a sysfs directory have no button device.
    if (device.kind != DeviceKind::V4l2 || device.sysfsDir.empty()) return "";
    std::error_code error;
    // uvcvideo registers the button's input device under the same USB
    // interface as the video node: <interface>/input/inputN/eventM.
    const fs::path interface = fs::canonical(fs::path(device.sysfsDir) / "device", error);
    if (error) return "";
    std::vector<std::string> events;
    fs::recursive_directory_iterator it(interface, fs::directory_options::none, error);
    for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // Entries below depth two are not entered, bounding the walk to
        // interface/input/inputN/eventM.
        if (it.depth() > 2) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        // An event entry counts only when its grandparent is named input, as in that layout.
        if (name.rfind("event", 0) == 0 &&
            it->path().parent_path().parent_path().filename() == "input") {
            events.push_back(name);
        }
    }
    if (events.empty()) return "";
    // Candidates are sorted as strings and the first taken, so event10 precedes event9.
    std::sort(events.begin(), events.end());
    return (environment.devRoot / "input" / events.front()).string();
}

}  // namespace velmora
