/*
 * Keeps a fake sysfs tree for the emulated camera in a temporary folder. Plug writes the USB
 * device and its two video nodes, Unplug removes only the nodes and class links, Remove deletes
 * the whole folder, and Redirect maps /sys/class/video4linux paths into it. The folder is made on
 * the first Plug and reused until Remove; filesystem errors are ignored.
 */
#include "uvc_sysfs.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace velmora::emulated {

namespace fs = std::filesystem;

namespace {

constexpr const char* kClassDir = "/sys/class/video4linux";

void WriteLine(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream(path) << text << "\n";
}

}  // namespace

CUvcSysfs::~CUvcSysfs() { Remove(); }

bool CUvcSysfs::Plug(const UvcOptions& options) {
    if (m_root.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-uvc-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        m_root = pattern;
    }
    // Drops the class links of the previous Plug, which lie outside the USB folder cleared next.
    Unplug();
    std::error_code error;
    const fs::path usb = fs::path(m_root) / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
    fs::remove_all(usb, error);
    WriteLine(usb / "idVendor", options.vid);
    WriteLine(usb / "idProduct", options.pid);
    WriteLine(usb / "manufacturer", "Velmora Test");
    WriteLine(usb / "product", options.name);
    WriteLine(usb / "speed", "480");
    WriteLine(usb / "busnum", "1");
    WriteLine(usb / "devnum", "2");
    const fs::path interface = usb / "1-1:1.0";
    WriteLine(interface / "bInterfaceClass", "0e");
    WriteLine(interface / "modalias", "usb:v" + options.vid + "p" + options.pid + "ic0Eisc01ip00");
    m_interface = interface.string();
    m_node = options.node;
    const fs::path classDir = fs::path(m_root) / "sys/class/video4linux";
    fs::create_directories(classDir, error);
    // Each camera gets two nodes, with index 0 and 1: with node=4 they are video4 and video5, dev
    // 81:4 and 81:5.
    for (int index = 0; index < 2; ++index) {
        const std::string video = "video" + std::to_string(options.node + index);
        const fs::path nodeDir = interface / "video4linux" / video;
        WriteLine(nodeDir / "name", options.name);
        WriteLine(nodeDir / "index", std::to_string(index));
        WriteLine(nodeDir / "dev", "81:" + std::to_string(options.node + index));
        // The link's target is resolved from nodeDir, so three levels up is the USB device folder,
        // and from there it reaches the interface.
        fs::create_directory_symlink("../../../1-1:1.0", nodeDir / "device", error);
        // fs::relative keeps the class link valid wherever the temporary folder lies.
        fs::create_directory_symlink(fs::relative(nodeDir, classDir), classDir / video, error);
    }
    return true;
}

void CUvcSysfs::Unplug() {
    if (m_root.empty() || m_interface.empty()) return;
    std::error_code error;
    for (int index = 0; index < 2; ++index) {
        const std::string video = "video" + std::to_string(m_node + index);
        fs::remove(fs::path(m_root) / "sys/class/video4linux" / video, error);
    }
    fs::remove_all(fs::path(m_interface) / "video4linux", error);
}

void CUvcSysfs::Remove() {
    if (m_root.empty()) return;
    std::error_code error;
    fs::remove_all(m_root, error);
    // Clearing both paths makes Unplug and Redirect do nothing, and the next Plug makes a new
    // folder.
    m_root.clear();
    m_interface.clear();
}

std::optional<std::string> CUvcSysfs::Redirect(const char* path) const {
    const size_t length = std::strlen(kClassDir);
    if (!path || m_root.empty() || std::strncmp(path, kClassDir, length) != 0) return std::nullopt;
    // This rejects a longer name sharing the prefix, such as /sys/class/video4linuxX.
    // /sys/class/video4linux/video0 becomes the root followed by that same path.
    if (path[length] != '\0' && path[length] != '/') return std::nullopt;
    return m_root + path;
}

}  // namespace velmora::emulated
