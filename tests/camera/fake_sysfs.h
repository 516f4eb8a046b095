#pragma once

#include <filesystem>
#include <string>

#include "camera/device_discovery.h"
#include "support/temp_dir.h"

namespace velmora::test {

// A sysfs tree laid out like the kernel's, inside a TempDir:
//   devices/.../usbN/<port>/{idVendor,idProduct}
//   devices/.../usbN/<port>/<port>:1.0/video4linux/videoK/{name,index}
//   class/video4linux/videoK -> ../../devices/.../videoK
//   videoK/device -> ../../../<port>:1.0
class CFakeSysfs {
public:
    // A USB camera with a capture node and, when metadataNode >= 0, the
    // metadata node UVC adds; inputEvent >= 0 adds its button's input device.
    void AddUsbCamera(const std::string& port, const std::string& vid, const std::string& pid,
                      const std::string& name, int node, int metadataNode = -1,
                      int inputEvent = -1);
    // A video node without a USB parent (a platform device).
    void AddPlatformCamera(const std::string& name, int node);

    DeviceEnvironment Environment() const;
    const std::filesystem::path& Root() const { return m_dir.Path(); }

private:
    void AddNode(const std::filesystem::path& interfaceDir, const std::string& name, int node,
                 int index);

    TempDir m_dir;
};

}  // namespace velmora::test
