#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

namespace velmora {

class CCaptureDevice;

// What the orientation worker reads from the document camera. Both calls
// come from the worker's thread.
class IOrientationFrames {
public:
    virtual ~IOrientationFrames() = default;
    // A copy of the newest frame (empty before the first); nullopt when the
    // camera object is gone, which ends the worker.
    virtual std::optional<cv::Mat> CurrentFrame() = 0;
    // Waits until `count` frames were published after the call; false on
    // timeout.
    virtual bool WaitForNewFrames(int count, std::chrono::milliseconds timeout) = 0;
};

// A running camera as the orientation worker reads it.
class CCameraOrientationFrames : public IOrientationFrames {
public:
    explicit CCameraOrientationFrames(CCaptureDevice& camera) : m_camera(camera) {}
    std::optional<cv::Mat> CurrentFrame() override;
    bool WaitForNewFrames(int count, std::chrono::milliseconds timeout) override;

private:
    CCaptureDevice& m_camera;
};

// What the worker tells its owner.
struct OrientationNotice {
    // The worker ended by itself (no template, no camera): forget it.
    bool ended = false;
    // Otherwise the text of the shown picture is turned by this many degrees
    // (0, 90, 180 or 270): turn the picture back by it.
    int angle = 0;
};

// The owner's rotation after a notice: turned back by the detected angle.
int RotationAfterTurn(int rotation, int angle);

// Reads the text direction of the live document picture about three times a
// second and tells the owner how far the page is turned, so the preview can
// show it upright.
//
// It must never slow the preview: it reads copies of the current frame,
// finds the page on the page detector's reduced copy, runs at a lower
// scheduling priority, and a cycle that overruns its 300 ms skips the looks
// it missed instead of queueing them. The text itself is read at the
// camera's resolution: the detector's smallest blob (22 x 22 pixels) is a
// character of the full frame, and a half-size copy loses the decision on
// most photographed pages.
//
// After a notice with a turn the worker looks again only once the owner has
// called RotationApplied and two frames have been published since: a frame
// built before the turn would read as still turned and turn the page back.
class COrientationWorker {
public:
    using NoticeSink = std::function<void(const OrientationNotice& notice)>;

    struct Options {
        std::chrono::milliseconds cycle{300};
        // Each frame is reduced to this share of its width and height before
        // the page and its text are looked for (1: not reduced; for cameras
        // that stream far more pixels than their pages need).
        double scale = 1.0;
        // Without RotationApplied after this long, the worker looks again
        // anyway (an owner that dropped the notice must not stop it).
        std::chrono::milliseconds acknowledgeTimeout{3000};
    };

    // `templatePath`: the recognition template (the worker loads its own
    // classifier from it on its thread). The sink is called on the worker's
    // thread and must only hand the notice over.
    COrientationWorker(IOrientationFrames& frames, std::string templatePath, NoticeSink notices);
    COrientationWorker(IOrientationFrames& frames, std::string templatePath, NoticeSink notices,
                       Options options);
    // Stops and waits for the worker.
    ~COrientationWorker();
    COrientationWorker(const COrientationWorker&) = delete;
    COrientationWorker& operator=(const COrientationWorker&) = delete;

    // Starts the worker unless it runs.
    void Start();
    // Stops it and waits, also for a look in progress.
    void Stop();
    // The text direction option was switched on or off.
    void SetEnabled(bool on) { on ? Start() : Stop(); }
    // The thread has been started and not stopped (it may have ended by
    // itself: see OrientationNotice::ended).
    bool Running() const { return m_thread.joinable(); }

    // The owner has turned the picture after a notice (any thread).
    void RotationApplied() { m_applied.store(true); }

private:
    void Run(std::stop_token stop);

    IOrientationFrames& m_frames;
    const std::string m_templatePath;
    const NoticeSink m_notices;
    const Options m_options;
    std::atomic<bool> m_applied{false};
    std::jthread m_thread;
};

}  // namespace velmora
