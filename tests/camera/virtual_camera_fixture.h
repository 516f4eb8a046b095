#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "camera/capture_device.h"
#include "support/temp_dir.h"

namespace velmora::test {

// Counts what a camera reports to its owner.
struct CEventCounter {
    std::atomic<int> newFrames{0};
    std::atomic<int> snapshots{0};
    std::atomic<int> lost{0};
    CameraEventSink Sink() {
        return [this](CameraEvent event) {
            if (event == CameraEvent::NewFrame) ++newFrames;
            if (event == CameraEvent::SnapshotButton) ++snapshots;
            if (event == CameraEvent::DeviceLost) ++lost;
        };
    }
};

// Only the virtual camera: the sysfs root points at an empty folder.
inline DeviceEnvironment VirtualOnly(const VirtualCameraConfig& config, const TempDir& dir) {
    DeviceEnvironment environment;
    environment.sysfsRoot = dir / "no-sysfs";
    environment.devRoot = dir / "no-dev";
    environment.virtualCameras.push_back(config);
    return environment;
}

// How long a test waits for the camera's threads before it calls them stuck.
// Only a failing test ever waits this long, so it is generous: under
// ThreadSanitizer on a loaded machine a full-size frame takes many seconds.
inline constexpr int kPatienceMs = 120000;

// Polls until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace velmora::test
