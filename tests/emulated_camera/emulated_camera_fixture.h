#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace velmora::test {

// How long a test waits for the camera's threads before it calls them stuck;
// only a failing test waits this long (sanitizers on a loaded machine are slow).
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

// A test on the emulated UVC camera preloaded into this program. Each test
// starts with the camera plugged in afresh with its own options; without
// the preloaded library the test skips (and fails where ctest asks for it).
class EmulatedCameraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Plugs the camera in again with these options ("" for the defaults);
    // false when refused (a descriptor is still open).
    bool Reset(const std::string& options);
    void Unplug();
    long long FramesDelivered();

    // How far a camera frame is from the scene the camera films, fitted to
    // the frame's size: the mean absolute difference per channel.
    static double DistanceFromScene(const cv::Mat& frame);

private:
    long long (*m_control)(const char*) = nullptr;
};

}  // namespace velmora::test
