#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/frame_grabber.h"

namespace velmora {

// Margins cut from the frame's edges before rotation; -1 = not set.
struct CropMargins {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

// Builds the current frame of a running camera on its own thread: takes the
// newest raw frame, converts it to BGR, cuts the margins, turns it by the
// rotation and publishes it as a fresh matrix (copies held by readers never
// change). With the outline on, the detected page is drawn on a separate
// display image only; the current frame stays clean for capture.
class CPreviewWorker {
public:
    // Called after each new display image, from the worker thread.
    using DisplayNotify = std::function<void()>;

    CPreviewWorker(IGrabData& grabData, DisplayNotify notify);
    ~CPreviewWorker();
    CPreviewWorker(const CPreviewWorker&) = delete;
    CPreviewWorker& operator=(const CPreviewWorker&) = delete;

    void Start();
    // Signals stop and joins the worker.
    void Stop();
    // Wakes the worker; a burst of signals while it is busy collapses into one.
    void SignalNewFrame();

    // Copy of the newest current frame (3-channel BGR), empty before the first.
    cv::Mat GetCurrentFrame();
    // The newest image for display (with the outline when it is on).
    cv::Mat GetDisplayImage();
    // The outline rectangles drawn on the newest display image.
    std::vector<cv::RotatedRect> GetOutline();

    // Rounded to multiples of 4; margins leaving no picture are ignored.
    void SetCropMargins(int left, int top, int right, int bottom);
    CropMargins GetCropMargins();
    // Multiples of 90 only (stored modulo 360); false when ignored.
    bool SetRotation(int angle);
    int GetRotation();
    void SetOverlay(bool on, bool multi);
    bool IsOverlayOn();

    // Builds one frame from the newest raw frame; false when there is none.
    // The worker thread calls it per wake-up; tests and benchmarks call it
    // directly.
    bool ProcessOnce();
    // Number of frames published so far.
    uint64_t PublishedCount();

    // Makes the frame current and the display image shown, under the
    // preview lock, and counts it.
    void Publish(cv::Mat current, cv::Mat display, std::vector<cv::RotatedRect> outline);

private:
    void Run(std::stop_token stop);

    IGrabData& m_grabData;
    DisplayNotify m_notify;

    // The preview lock: guards the current frame, the display image and
    // outline, the margins, rotation and overlay switches and the publish
    // counter. Taken before the grabber's filter lock.
    std::mutex m_previewMutex;
    cv::Mat m_currentFrame;
    cv::Mat m_displayImage;
    std::vector<cv::RotatedRect> m_outline;
    CropMargins m_margins;
    int m_rotation = 0;
    bool m_overlayOn = false;
    bool m_overlayMulti = false;
    uint64_t m_published = 0;

    // Worker-only buffers, reused from frame to frame.
    std::vector<uint8_t> m_raw;
    cv::Mat m_bgr;
    // Matrices published earlier, taken again once nobody else holds them:
    // a fresh 15 MB allocation per frame costs more in page faults than the
    // rotation itself. Readers get deep copies, so a buffer in use is never
    // written.
    std::vector<cv::Mat> m_currentPool;
    std::vector<cv::Mat> m_displayPool;

    // Guards m_newFrame, the auto-reset "new frame" event.
    std::mutex m_wakeMutex;
    std::condition_variable_any m_wake;
    bool m_newFrame = false;
    std::jthread m_thread;
};

}  // namespace velmora
