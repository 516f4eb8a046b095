/*
 * Hands one camera to background workers behind a single mutex. Every read holds the lock for the
 * whole camera call, so Attach, and therefore Detach, returns only after a read in progress has
 * ended.
 */
#include "station/camera_feed.h"

#include "camera/capture_device.h"

namespace velmora {

void CCameraFeed::Attach(CCaptureDevice* camera) {
    std::lock_guard lock(m_mutex);
    m_camera = camera;
}

bool CCameraFeed::Attached() const {
    std::lock_guard lock(m_mutex);
    return m_camera != nullptr;
}

std::optional<cv::Mat> CCameraFeed::CurrentFrame() {
    std::lock_guard lock(m_mutex);
    if (m_camera == nullptr) return std::nullopt;
    return m_camera->GetCurrentFrame();
}

bool CCameraFeed::WaitForNewFrames(int count, std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    if (m_camera == nullptr) return false;
    return m_camera->WaitForFrames(count, static_cast<int>(timeout.count()));
}

CContinuousShoot::FrameFetch CCameraFeed::Fetch() {
    // The lambda captures the feed, not the camera. A fetch after Detach goes through CurrentFrame
    // and yields an empty Mat instead of reaching a destroyed camera.
    return [this] { return CurrentFrame().value_or(cv::Mat()); };
}

}  // namespace velmora
