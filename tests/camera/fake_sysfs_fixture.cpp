/*
 * Builds the fake kernel tree that CFakeSysfs describes, using real files and relative directory
 * symlinks inside the TempDir so discovery follows links as it would under /sys. AddUsbCamera
 * writes the ids at the port directory and hangs nodes off a single interface directory.
 * AddPlatformCamera uses a platform parent with no ids. Both go through AddNode, which also links
 * the node into class/video4linux. Environment points the discovery roots at sys and dev.
 */
#include "fake_sysfs.h"

#include <fstream>

namespace velmora::test {

namespace fs = std::filesystem;

namespace {
void WriteLine(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Parents are created first because ofstream does not throw on a missing directory; the
    // trailing newline matches sysfs attribute files.
    std::ofstream(path) << text << "\n";
}
}  // namespace

void CFakeSysfs::AddNode(const fs::path& interfaceDir, const std::string& name, int node,
                         int index) {
    const std::string video = "video" + std::to_string(node);
    const fs::path nodeDir = interfaceDir / "video4linux" / video;
    WriteLine(nodeDir / "name", name);
    WriteLine(nodeDir / "index", std::to_string(index));
    // From videoK the link climbs three levels to the port directory and then enters the
    // interface, e.g. ../../../1-2:1.0.
    fs::create_directory_symlink(fs::path("../../..") / interfaceDir.filename(),
                                 nodeDir / "device");
    const fs::path classDir = m_dir.Path() / "sys" / "class" / "video4linux";
    fs::create_directories(classDir);
    // The class entry points at the node through a path made relative to class/video4linux.
    fs::create_directory_symlink(fs::relative(nodeDir, classDir), classDir / video);
}

void CFakeSysfs::AddUsbCamera(const std::string& port, const std::string& vid,
                              const std::string& pid, const std::string& name, int node,
                              int metadataNode, int inputEvent) {
    const fs::path usb =
        m_dir.Path() / "sys" / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / port;
    WriteLine(usb / "idVendor", vid);
    WriteLine(usb / "idProduct", pid);
    const fs::path interface = usb / (port + ":1.0");
    AddNode(interface, name, node, 0);
    // The metadata node shares the name and interface but gets index 1.
    if (metadataNode >= 0) AddNode(interface, name, metadataNode, 1);
    if (inputEvent >= 0) {
        // For inputEvent 5 this creates input/input15/event5 under the interface.
        fs::create_directories(interface / "input" / ("input" + std::to_string(inputEvent + 10)) /
                               ("event" + std::to_string(inputEvent)));
    }
}

void CFakeSysfs::AddPlatformCamera(const std::string& name, int node) {
    AddNode(m_dir.Path() / "sys" / "devices" / "platform" / "csi0", name, node, 0);
}

DeviceEnvironment CFakeSysfs::Environment() const {
    DeviceEnvironment environment;
    environment.sysfsRoot = m_dir.Path() / "sys";
    // Nothing under dev is created; node paths are built as strings under it.
    environment.devRoot = m_dir.Path() / "dev";
    return environment;
}

}  // namespace velmora::test
