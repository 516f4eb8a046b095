/*
 * Lists each video device found in the current device environment on the output stream: its path,
 * its name, its V4L2 node when it has one, the four-character VID and PID cut from the path, and
 * the sizes and pixel formats its backend reports. A virtual camera can be added first, before the
 * devices are enumerated. Setup runs read-only and accepts no operands. Finding no device gives
 * status 1, while a device that cannot be opened is still listed, with a note instead of its
 * sizes.
 */
#include <ostream>

#include "camera/camera_backend.h"
#include "camera/camera_startup.h"
#include "camera/device_discovery.h"
#include "cli/command_setup.h"
#include "cli/commands.h"

namespace velmora::cli {

namespace {

// "vid_3c4d&pid_a3e8" in a device path -> ("3C4D", "A3E8"); "-" when absent.
std::string IdAfter(const std::string& path, const std::string& marker) {
    // The id is the four characters right after the marker. When the marker is missing, or fewer
    // than four characters follow it (a path ending in "vid_3c" has only two), "-" is returned
    // instead of a short id.
    const size_t at = path.find(marker);
    if (at == std::string::npos || at + marker.size() + 4 > path.size()) return "-";
    std::string id = path.substr(at + marker.size(), 4);
    // Each byte goes through unsigned char so that bytes above 127 do not reach toupper as
    // negative values.
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

const char* PixelFormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::Yuyv:
            return "YUYV";
        case PixelFormat::Mjpg:
            return "MJPG";
        case PixelFormat::Bgr24:
            return "BGR24";
    }
    // Reached only for a value outside the three listed enumerators, because the switch has no
    // default.
    return "?";
}

}  // namespace

int RunCameras(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "cameras", {{"--virtual-camera", OptionKind::kOptionalValue}},
        [](const CArguments& a) { return a.Operands().empty(); }, SettingsUse::kReadOnly, status);
    if (!setup) return status;
    // The virtual camera is added before the devices are enumerated, so the list below can include
    // it.
    if (const std::optional<std::string> source = setup->arguments.Value("--virtual-camera")) {
        AddVirtualCamera(*source);
    }
    const DeviceEnvironment environment = CurrentDeviceEnvironment();
    const std::vector<VideoDeviceRecord> devices = EnumerateVideoDevices(environment);
    if (devices.empty()) {
        context.err << "velmora-cli cameras: no camera found\n";
        return 1;
    }
    for (const VideoDeviceRecord& device : devices) {
        context.out << device.devicePath << "\n";
        context.out << "  name: " << device.friendlyName << "\n";
        if (device.kind == DeviceKind::V4l2) context.out << "  node: " << device.node << "\n";
        context.out << "  vid: " << IdAfter(device.devicePath, "vid_")
                    << "  pid: " << IdAfter(device.devicePath, "pid_") << "\n";
        // A device that fails to open is still reported and then skipped, and the exit status
        // stays 0.
        std::unique_ptr<ICameraBackend> backend = OpenCameraBackend(device, environment);
        if (!backend) {
            context.out << "  sizes: (cannot open the device)\n";
            continue;
        }
        context.out << "  sizes:";
        const std::vector<StreamFormat> formats = backend->Formats();
        // The sizes are joined as " 640x480 YUYV, 1280x720 MJPG": a space before the first entry
        // and a comma before each later one, and " none" when the backend reports no formats.
        for (size_t i = 0; i < formats.size(); ++i) {
            context.out << (i ? ", " : " ") << formats[i].width << "x" << formats[i].height << " "
                        << PixelFormatName(formats[i].pixelFormat);
        }
        context.out << (formats.empty() ? " none\n" : "\n");
    }
    return 0;
}

}  // namespace velmora::cli
