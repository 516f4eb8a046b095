#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/message_sink.h"
#include "camera/camera_backend.h"
#include "camera/device_discovery.h"
#include "camera/frame_grabber.h"
#include "camera/preview_worker.h"
#include "camera/recorder.h"

namespace velmora {

// What a camera tells its owner. The desktop window turns each into a
// queued call on its own thread; they arrive on camera threads.
enum class CameraEvent {
    NewFrame,        // a new display image is ready
    SnapshotButton,  // the camera's own button was pressed: capture
    DeviceLost,      // the camera went away while streaming
};
using CameraEventSink = std::function<void(CameraEvent event)>;

// What BuildGraph and SetSize answer.
enum class BuildStatus : int {
    kOk = 0,
    kNotFound = 1,          // no such device
    kInvalidArgument = -1,  // neither VID/PID nor a friendly name
    kCannotOpen = -3,       // found, but it cannot be opened or streamed
};

// What the format queries answer.
enum class FormatStatus : int {
    kOk = 0,
    kOtherDevice = -1,  // a stream is built for another device index
    kCannotOpen = -2,
    kNotFound = -3,
    kNoCapabilities = -4,  // the device offers no YUYV size
    kIndexOutOfRange = -5,
};

// What the camera controls answer.
enum class ControlStatus : int {
    kOk = 0,
    kNoCamera = -1,  // no camera bound
    kRefused = -2,   // the camera lacks the control or refuses the value
};

// What PrepareRecording answers.
enum class RecordPrepareStatus : int {
    kPrepared = 0,  // the file exists, no frames yet
    kNoCamera = -1,
    kRebuildFailed = -2,  // the device could not be rebuilt for the recording
    kUnavailable = -3,    // the encoder or the file is not available
};

// Recording states.
enum class RecordState : int { kIdle = 0, kPrepared = 1, kRecording = 3, kStartFailed = 4 };

// The live stream of one camera: binds the device, chooses the stream size,
// runs the streaming thread, keeps the preview worker with the current
// frame, and offers the camera's controls and recording.
//
// All operations come from one thread (the owner's); frames and events come
// from the camera's threads. Teardown always joins every thread it started,
// so an event handler must not call Teardown (or anything that rebuilds)
// directly: it queues the work to the owner's thread.
class CCaptureDevice {
public:
    explicit CCaptureDevice(CameraEventSink events = {}, MessageSink messages = {},
                            DeviceEnvironment environment = CurrentDeviceEnvironment());
    ~CCaptureDevice();
    CCaptureDevice(const CCaptureDevice&) = delete;
    CCaptureDevice& operator=(const CCaptureDevice&) = delete;

    // Binds the device (by friendly name, by VID/PID, or by both), chooses
    // the size nearest the request among the YUYV capabilities, prepares
    // the stream and starts the preview worker. With stillBranch the
    // snapshot button is watched. On failure the object is torn down.
    BuildStatus BuildGraph(const std::string& vid, const std::string& pid,
                           const std::optional<std::string>& friendlyName, bool stillBranch,
                           int deviceIndex);
    // Stores a new request and rebuilds a built object; kOk when unchanged.
    BuildStatus SetSize(int width, int height);
    // The size chosen by the last build (the request before any build).
    cv::Size GetSize() const { return {m_requestedWidth, m_requestedHeight}; }
    bool Run();
    bool Stop();
    bool IsRunning() const { return m_running; }
    void ShowPreview(bool show) { m_previewShown = show; }
    bool IsPreviewShown() const { return m_previewShown; }
    bool IsBuilt() const { return m_built; }

    // Number of YUYV capabilities; opens the device temporarily when no
    // stream is built.
    FormatStatus GetFormatCount(int deviceIndex, const std::string& vid, const std::string& pid,
                                int& count);
    // Size of the index-th YUYV capability.
    FormatStatus GetFormatSize(int index, int deviceIndex, const std::string& vid,
                               const std::string& pid, int& width, int& height);

    // Stops everything, joins every thread, forgets the device.
    void Teardown();

    // The preview worker's operations.
    cv::Mat GetCurrentFrame();
    cv::Mat GetDisplayImage();
    std::vector<cv::RotatedRect> GetOutline();
    void SetCropMargins(int left, int top, int right, int bottom);
    bool SetRotation(int angle);
    int GetRotation();
    void SetOverlay(bool on, bool multi);
    bool IsOverlayOn();
    // The outline's detector: the edge rules alone (false) or refined, as
    // IMAGE/RefineDetection says. Kept across rebuilds.
    void SetOutlineRefinement(bool refine);
    // The largest size the viewer shows the picture at; the display image
    // is then the frame reduced by DisplayReduction() (the current frame
    // stays whole). Empty (the default): the display image is the frame.
    void SetDisplaySize(cv::Size size);
    // Frame pixels per display pixel of the newest display image.
    int DisplayReduction();
    // Waits until at least `count` new frames were published; false on timeout.
    bool WaitForFrames(int count, int timeoutMs);

    // Camera controls.
    ControlStatus GetPropertyRange(CameraProperty property, PropertyRange& range);
    ControlStatus GetProperty(CameraProperty property, PropertyValue& value);
    // Out of range switches the property to automatic; in range the value
    // is aligned down to the step grid and set manually.
    ControlStatus SetProperty(int value, CameraProperty property);
    // Every control of the camera (empty without a camera) and one set by id.
    std::vector<CameraControl> ListControls();
    ControlStatus SetControl(uint32_t id, int value);

    // Recording of this camera's stream; the preview keeps running.
    RecordPrepareStatus PrepareRecording(
        int deviceIndex, const std::string& vid, const std::string& pid,
        const std::string& fileName, int formatIndex,
        const std::string& encoderName = CRecorder::kDefaultEncoder, bool withAudio = true);
    // Only in the prepared state: frames from now on are written.
    bool StartRecording();
    // Closes the file (state 0).
    void StopRecording();
    RecordState RecordingState() const { return m_recordState; }
    // Frames written by the running recording, or by the last one closed.
    int64_t RecordedFrames() const;

    const std::string& Vid() const { return m_vid; }
    const std::string& Pid() const { return m_pid; }
    const std::optional<VideoDeviceRecord>& Device() const { return m_device; }
    // Number of the format used (index among the YUYV capabilities).
    int FormatIndex() const { return m_formatIndex; }
    // What the camera streams: the chosen size, in YUYV or, where the camera
    // is faster so, in MJPEG.
    StreamFormat CurrentStreamFormat() const {
        return m_backend ? m_backend->CurrentFormat() : StreamFormat{};
    }

private:
    std::optional<VideoDeviceRecord> Bind(const std::string& vid, const std::string& pid,
                                          const std::optional<std::string>& friendlyName,
                                          int deviceIndex);
    void OnRawFrame(const RawFrameView& frame);
    void Notify(CameraEvent event);
    // The stream formats of the built device, or of the device named when
    // none is built.
    FormatStatus FormatsOf(int deviceIndex, const std::string& vid, const std::string& pid,
                           std::vector<StreamFormat>& formats);

    CameraEventSink m_events;
    MessageSink m_messages;
    DeviceEnvironment m_environment;

    std::unique_ptr<ICameraBackend> m_backend;
    std::optional<VideoDeviceRecord> m_device;
    CFrameGrabber m_grabber;
    std::unique_ptr<CPreviewWorker> m_preview;

    // Guards m_recorder against the streaming thread, which feeds it.
    mutable std::mutex m_recorderMutex;
    std::unique_ptr<CRecorder> m_recorder;
    RecordState m_recordState = RecordState::kIdle;
    int64_t m_lastRecordedFrames = 0;  // frames of the last closed recording

    // Guards m_publishedFrames (frames published so far), which WaitForFrames
    // waits on through m_frameWait.
    std::mutex m_frameWaitMutex;
    std::condition_variable m_frameWait;
    uint64_t m_publishedFrames = 0;

    std::string m_vid;
    std::string m_pid;
    std::optional<std::string> m_friendlyName;
    int m_requestedWidth = -1;
    int m_requestedHeight = -1;
    int m_formatIndex = -1;
    int m_deviceIndex = 0;
    bool m_stillBranch = false;
    bool m_built = false;
    bool m_ready = false;
    // Cleared by the streaming thread when the camera goes away.
    std::atomic<bool> m_running{false};
    bool m_previewShown = true;
    // Survives Teardown: a rebuilt preview keeps the operator's choices.
    CropMargins m_margins;
    int m_rotation = 0;
    bool m_overlayOn = false;
    bool m_overlayMulti = false;
    bool m_outlineRefinement = true;
    cv::Size m_displaySize;
};

// A value inside a control's range moved down onto its step grid.
int AlignToStep(int value, const PropertyRange& range);

// The size rule: index of the capability whose pixel count is nearest the
// requested one (first of equals); -1 when the list is empty.
int ChooseNearestSize(const std::vector<StreamFormat>& capabilities, int width, int height);

}  // namespace velmora
