#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/frame_grabber.h"
#include "camera/still_frame.h"
#include "capture/document_detector.h"

namespace velmora {

// Builds the current frame of a running camera on its own thread: takes the
// newest raw frame, converts it to BGR, cuts the margins, turns it by the
// rotation and publishes it as a fresh matrix (copies held by readers never
// change). With the outline on, the detected page is drawn on a separate
// display image only; the current frame stays clean for capture.
//
// A viewer that shows the picture smaller than the frame says so with
// SetDisplaySize: the display image is then the frame reduced by
// DisplayReduction() (an MJPG frame decoded at that scale), and the current
// frame keeps the camera's compressed bytes until a reader asks for it.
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

    // Copy of the newest current frame (3-channel BGR), empty before the
    // first. A frame kept compressed is decoded whole here, once.
    cv::Mat GetCurrentFrame();
    // The newest image for display (with the outline when it is on).
    cv::Mat GetDisplayImage();
    // How many frame pixels one display pixel stands for, along each side,
    // in the newest display image (1 until a display size is set).
    int DisplayReduction();
    // The outline rectangles drawn on the newest display image, in the
    // current frame's pixels.
    std::vector<cv::RotatedRect> GetOutline();

    // The largest size the viewer shows the picture at (after the turn);
    // frames are decoded no larger than covers it. Empty: the whole frame.
    void SetDisplaySize(cv::Size size);
    // The detector settings of the outline (the rules alone or refined).
    void SetOutlineParams(const DetectorParams& params);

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
    // The same for a frame that may still be compressed, shown reduced.
    void Publish(std::shared_ptr<CStillFrame> current, cv::Mat display, int reduction,
                 std::vector<cv::RotatedRect> outline);

private:
    void Run(std::stop_token stop);

    IGrabData& m_grabData;
    DisplayNotify m_notify;

    // The preview lock: guards the current frame, the display image and
    // outline, the margins, rotation, overlay switches, display size and
    // outline parameters and the publish counter. Taken before the
    // grabber's filter lock.
    std::mutex m_previewMutex;
    std::shared_ptr<CStillFrame> m_currentFrame;
    cv::Mat m_displayImage;
    int m_displayReduction = 1;
    cv::Size m_displaySize;
    DetectorParams m_outlineParams;
    std::vector<cv::RotatedRect> m_outline;
    CropMargins m_margins;
    int m_rotation = 0;
    bool m_overlayOn = false;
    bool m_overlayMulti = false;
    uint64_t m_published = 0;

    // Worker-only buffers, reused from frame to frame.
    std::vector<uint8_t> m_raw;
    cv::Mat m_bgr;
    cv::Mat m_reduced;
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
