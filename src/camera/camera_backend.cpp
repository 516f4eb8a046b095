/*
 * Chooses the backend for an enumerated device. A virtual camera is found by its index into the
 * configured list; anything else opens as a V4L2 node together with its snapshot-button input
 * device.
 */
#include "camera/camera_backend.h"

#include "base/log.h"
#include "camera/v4l2_device.h"
#include "camera/virtual_camera.h"

namespace velmora {

std::unique_ptr<ICameraBackend> OpenCameraBackend(const VideoDeviceRecord& device,
                                                  const DeviceEnvironment& environment) {
    if (device.kind == DeviceKind::Virtual) {
        // The index was taken at enumeration time and the list may have shrunk since, so it is
        // checked first.
        if (device.virtualIndex < 0 ||
            device.virtualIndex >= static_cast<int>(environment.virtualCameras.size())) {
            LogDiagnostic("virtual camera " + device.devicePath + " is no longer configured");
            return nullptr;
        }
        return CVirtualCamera::Open(
            environment.virtualCameras[static_cast<size_t>(device.virtualIndex)]);
    }
    return CV4l2Device::Open(device.node, FindSnapshotInputDevice(device, environment));
}

}  // namespace velmora
