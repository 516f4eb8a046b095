#pragma once

#include <optional>
#include <string>

#include "uvc_model.h"

namespace velmora::emulated {

// The sysfs entries of the emulated camera in a temporary folder, laid out
// as the kernel lays out a UVC camera on the first USB port:
//   sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/{idVendor,idProduct,product,...}
//   .../1-1/1-1:1.0/video4linux/videoN/{name,index,dev}   (N+1: metadata node)
//   sys/class/video4linux/videoN -> ../../devices/.../videoN
// Paths under /sys/class/video4linux are answered from here.
class CUvcSysfs {
public:
    CUvcSysfs() = default;
    ~CUvcSysfs();
    CUvcSysfs(const CUvcSysfs&) = delete;
    CUvcSysfs& operator=(const CUvcSysfs&) = delete;

    // Writes the device's entries (replacing earlier ones); false when the
    // temporary folder cannot be made.
    bool Plug(const UvcOptions& options);
    // The nodes go, as when the cable is pulled; the USB device's folder stays
    // until the next Plug.
    void Unplug();
    // Removes the folder.
    void Remove();

    // The path inside the folder for a path under /sys/class/video4linux.
    std::optional<std::string> Redirect(const char* path) const;

private:
    std::string m_root;  // guarded by the camera's lock; read on every redirect
    std::string m_interface;
    int m_node = 0;
};

}  // namespace velmora::emulated
