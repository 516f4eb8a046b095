#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include <opencv2/core.hpp>

#include "batch/continuous_shoot.h"
#include "batch/orientation_worker.h"

namespace velmora {

class CCaptureDevice;

// A camera as the background workers (continuous shooting, text
// direction) read it, safe against the window replacing or dropping the
// camera: the window detaches it before destroying it, which waits for a
// read in progress. Read without a camera, the feed says the camera object
// is gone (the orientation worker then ends) or gives an empty frame.
class CCameraFeed : public IOrientationFrames {
public:
    // The camera the workers read from now on; null detaches. Waits for a
    // read of the previous camera to end (at most one wait for frames).
    void Attach(CCaptureDevice* camera);
    void Detach() { Attach(nullptr); }
    bool Attached() const;

    // IOrientationFrames (any thread).
    std::optional<cv::Mat> CurrentFrame() override;
    bool WaitForNewFrames(int count, std::chrono::milliseconds timeout) override;

    // Runs `change` (a rebuild of the camera's stream) while no worker reads
    // the camera: their reads wait for it to end. Returns what it returns.
    template <typename Change>
    auto WhileHeld(Change&& change) {
        std::lock_guard lock(m_mutex);
        return change();
    }

    // For continuous shooting: the newest frame, empty without a camera.
    // The feed outlives the dialog using it.
    CContinuousShoot::FrameFetch Fetch();

private:
    // Guards m_camera and every use of it from a worker.
    mutable std::mutex m_mutex;
    CCaptureDevice* m_camera = nullptr;
};

}  // namespace velmora
