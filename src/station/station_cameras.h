#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/message_sink.h"
#include "camera/capture_device.h"
#include "output/system_settings.h"
#include "station/camera_feed.h"

namespace velmora {

// What the preview shows: one camera, or both side by side.
enum class CameraView { kDocument, kPortrait, kBoth };

// Why a camera step did not do what was asked. The views put it in words.
enum class CameraProblem {
    kNone,
    kDocumentMissing,    // no document camera answers
    kDocumentBusy,       // it answers, but another program streams from it
    kPortraitBusy,       // the switch to the portrait camera failed
    kTwoViewsFailed,     // both at once: the link or the portrait camera refused
    kDocumentUnplugged,  // the document camera went away
    kReplugFailed,       // it came back but could not be opened
};

// The document camera's exposure as the controls show it.
struct ExposureState {
    bool adjustable = false;  // the camera has an exposure control
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    bool automatic = true;

    bool operator==(const ExposureState&) const = default;
};

// The station's two cameras and the choices that concern them: which one
// shows, the switch through the three views, plugging and unplugging, the
// turn, the page outline and the document camera's exposure and focus.
// Every change the operator makes is kept in the settings it was given
// (the caller stores them). Not thread-safe: one thread (the window's)
// drives it; the cameras' own threads report through the event sinks.
class CStationCameras {
public:
    // What the view does when a camera comes or goes: it shows the new
    // camera's frames, and stops reading one before it is destroyed.
    struct Hooks {
        std::function<void(CCaptureDevice&)> documentAttached;
        std::function<void(CCaptureDevice&)> portraitAttached;
        std::function<void()> documentDetaching;
        std::function<void()> portraitDetaching;
        // Both cameras are about to go (an unplug, the end): the workers
        // that read them stop first.
        std::function<void()> dropping;
    };

    CStationCameras(SystemSettings& settings, CameraEventSink documentEvents,
                    CameraEventSink portraitEvents, MessageSink log, Hooks hooks);
    ~CStationCameras();
    CStationCameras(const CStationCameras&) = delete;
    CStationCameras& operator=(const CStationCameras&) = delete;

    // Starts the document camera the settings name (chosen from the
    // profile beforehand), alone in the preview.
    CameraProblem Start();
    // Builds the portrait camera, stopped, when one is present; it streams
    // only once the switch shows it.
    void PreparePortrait();
    // The camera switch: document, portrait, both, document again. On a
    // failure the document camera shows alone and the problem says why.
    CameraProblem Switch();

    // After the devices changed (a plug, an unplug).
    enum class DeviceChange { kNone, kDocumentBack, kDocumentBackFailed, kDocumentGone };
    DeviceChange DevicesChanged();
    // Stops both cameras and destroys them (the hooks run first).
    void Drop();

    CCaptureDevice* Document() const { return m_document.get(); }
    CCaptureDevice* Portrait() const { return m_portrait.get(); }
    CCaptureDevice* Active() const;
    int ActiveCamera() const { return m_activeCamera; }
    bool TwoViews() const { return m_twoViews; }
    CameraView View() const;
    // The document camera as background workers read it.
    CCameraFeed& DocumentFeed() { return m_documentFeed; }

    // The turn buttons: the active camera's picture turns by `degrees` and
    // the sum is kept. False without a camera.
    bool Turn(int degrees);
    // The text direction turns the document picture to `degrees` further;
    // returns the change applied (for the canvas), which is not kept: it is
    // the page's direction, not the operator's choice.
    std::optional<int> TurnDocumentBack(int degrees);
    // The crop mode's effect on the active camera: the live page outline
    // for mode 1. The mode is kept.
    void ApplyCropMode(CropMode mode);

    // Exposure of the document camera. Init hands the stored choice to it;
    // Step moves the value one step towards `position` (the slider's), as
    // the camera follows; SetAuto switches the mode; Read takes the
    // camera's own state (changed by its dialog or another program).
    ExposureState InitExposure();
    ExposureState StepExposure(int position);
    ExposureState SetAutoExposure(bool automatic);
    ExposureState ReadExposure();
    // The state last set or read.
    const ExposureState& Exposure() const { return m_exposure; }
    // The camera's state when it differs in mode from the last one known,
    // or its value while automatic; nullopt when nothing is to be shown.
    std::optional<ExposureState> PollExposure();

    // The settings dialog's new capture size for camera 0 (document) or 1
    // (portrait). A size the camera refuses leaves it at the size it had,
    // streaming again; false then.
    bool ChangeCaptureSize(int camera, int width, int height);

    enum class FocusResult { kNoCamera, kNotAdjustable, kRefocusing };
    // Fixes the lens at its default, then hands focus back to the camera,
    // which refocuses on what lies under it now.
    FocusResult Refocus();

private:
    bool BuildPortrait(int width, int height);
    void DropPortrait();
    void AttachDocument(std::unique_ptr<CCaptureDevice> camera);

    SystemSettings& m_settings;
    CameraEventSink m_documentEvents;
    CameraEventSink m_portraitEvents;
    MessageSink m_log;
    Hooks m_hooks;
    std::unique_ptr<CCaptureDevice> m_document;
    std::unique_ptr<CCaptureDevice> m_portrait;
    CCameraFeed m_documentFeed;
    int m_activeCamera = 0;
    bool m_twoViews = false;
    ExposureState m_exposure;
};

}  // namespace velmora
