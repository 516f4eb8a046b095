/*
 * Runs the emulated-camera fixture through one C entry point that the preloaded emulation library
 * exports. Text commands go to it: "reset" with options, "unplug", "frames". When the symbol is
 * absent, each helper returns false or zero, or does nothing.
 */
#include "emulated_camera_fixture.h"

#include <dlfcn.h>

#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/device_discovery.h"

namespace velmora::test {

void EmulatedCameraTest::SetUp() {
    // RTLD_DEFAULT searches the global symbol scope, so the symbol is found only when the library
    // is already loaded into the process.
    m_control = reinterpret_cast<long long (*)(const char*)>(
        dlsym(RTLD_DEFAULT, "velmora_emulated_uvc_control"));
    if (!m_control) {
        // With this variable set, a missing library fails the test instead of skipping it.
        if (std::getenv("VELMORA_EMULATED_UVC_REQUIRED"))
            FAIL() << "the emulated camera library is not preloaded";
        GTEST_SKIP() << "run with the emulated camera (scripts/with-emulated-camera.sh)";
    }
    // Returns the device environment to its default before the camera is plugged in afresh.
    SetDeviceEnvironment(DeviceEnvironment{});
    ASSERT_TRUE(Reset(""));
}

void EmulatedCameraTest::TearDown() { SetDeviceEnvironment(DeviceEnvironment{}); }

bool EmulatedCameraTest::Reset(const std::string& options) {
    // The library returns 0 when it accepts the command.
    return m_control && m_control(("reset " + options).c_str()) == 0;
}

void EmulatedCameraTest::Unplug() {
    if (m_control) m_control("unplug");
}

long long EmulatedCameraTest::FramesDelivered() { return m_control ? m_control("frames") : 0; }

double EmulatedCameraTest::DistanceFromScene(const cv::Mat& frame) {
    const cv::Mat scene = cv::imread(VELMORA_SOURCE_DIR "/data/scenes/page_turned.png");
    // A missing scene file or an empty frame gives 1e9, above every threshold the tests compare
    // with.
    if (scene.empty() || frame.empty()) return 1e9;
    cv::Mat fitted;
    // The scene is resized to the frame, so one scene file serves every stream size.
    cv::resize(scene, fitted, frame.size(), 0, 0, cv::INTER_AREA);
    cv::Mat difference;
    cv::absdiff(fitted, frame, difference);
    const cv::Scalar mean = cv::mean(difference);
    // Only the first three channel means are used; imread gives three-channel BGR.
    return (mean[0] + mean[1] + mean[2]) / 3;
}

}  // namespace velmora::test
