/*
 * Owns the document and portrait capture devices of the station and decides which one the preview
 * shows: m_activeCamera holds 1 for the portrait and anything else for the document, and
 * m_twoViews runs both at once. The document camera is started first; the portrait one is built
 * only while a document camera exists. Every change is mirrored into the shared SystemSettings,
 * and the hooks let the owner follow each attach and detach. The document feed is attached to the
 * document camera so that the workers reading it can be held while its stream is rebuilt. The
 * exposure controls are cached in m_exposure and refreshed from the camera.
 */
#include "station/station_cameras.h"

#include "batch/orientation_worker.h"
#include "camera/camera_startup.h"
#include "camera/device_discovery.h"

namespace velmora {

namespace {

// Beyond this many pixels two streams at once overload a slow USB link.
constexpr int kTwoViewPortraitPixels = 320 * 240;
// When two views are opened with a larger portrait stream, it is rebuilt at this size.
constexpr int kTwoViewPortraitWidth = 320;
constexpr int kTwoViewPortraitHeight = 240;

}  // namespace

CStationCameras::CStationCameras(SystemSettings& settings, CameraEventSink documentEvents,
                                 CameraEventSink portraitEvents, MessageSink log, Hooks hooks)
    : m_settings(settings),
      m_documentEvents(std::move(documentEvents)),
      m_portraitEvents(std::move(portraitEvents)),
      m_log(std::move(log)),
      m_hooks(std::move(hooks)) {}

// Dropping here runs the detach hooks and tears the cameras down before the members are destroyed.
CStationCameras::~CStationCameras() { Drop(); }

CCaptureDevice* CStationCameras::Active() const {
    return m_activeCamera == 1 ? m_portrait.get() : m_document.get();
}

CameraView CStationCameras::View() const {
    if (m_twoViews) return CameraView::kBoth;
    return m_activeCamera == 1 ? CameraView::kPortrait : CameraView::kDocument;
}

// A busy camera and an absent one are reported apart; any other failure counts as missing.
CameraProblem CStationCameras::Start() {
    DocumentCameraStart start = StartSelectedDocumentCamera(m_settings, m_documentEvents, m_log);
    if (!start.camera) {
        return start.failure == CameraStartFailure::kBusy ? CameraProblem::kDocumentBusy
                                                          : CameraProblem::kDocumentMissing;
    }
    AttachDocument(std::move(start.camera));
    return CameraProblem::kNone;
}

// The feed is attached before the hook runs, so the owner sees a camera that is already fed.
void CStationCameras::AttachDocument(std::unique_ptr<CCaptureDevice> camera) {
    m_document = std::move(camera);
    m_documentFeed.Attach(m_document.get());
    // A new document camera starts alone in the preview.
    m_activeCamera = 0;
    m_twoViews = false;
    m_settings.currentCamera = 0;
    if (m_hooks.documentAttached) m_hooks.documentAttached(*m_document);
}

// Only when a document camera exists and a matching portrait device is counted; a portrait already
// built is kept.
void CStationCameras::PreparePortrait() {
    if (m_portrait || !m_document) return;
    if (CountDevices(m_settings.porPid, m_settings.porVid) > 0 &&
        BuildPortrait(m_settings.porCamWidth, m_settings.porCamHeight)) {
        // The stream is built in advance and stopped, so a later switch only has to run it.
        m_portrait->Stop();
    }
}

// The old portrait goes first, with its detaching hook; when the build fails, m_portrait stays
// empty.
bool CStationCameras::BuildPortrait(int width, int height) {
    DropPortrait();
    auto camera = std::make_unique<CCaptureDevice>(m_portraitEvents, m_log);
    camera->SetSize(width, height);
    if (camera->BuildGraph(m_settings.porVid, m_settings.porPid, std::nullopt, false, 0) !=
        BuildStatus::kOk) {
        return false;
    }
    m_portrait = std::move(camera);
    if (m_hooks.portraitAttached) m_hooks.portraitAttached(*m_portrait);
    return true;
}

void CStationCameras::DropPortrait() {
    if (!m_portrait) return;
    if (m_hooks.portraitDetaching) m_hooks.portraitDetaching();
    // Teardown joins the camera's threads before the object goes.
    m_portrait->Teardown();
    m_portrait.reset();
}

// The hook comes first, the feed is detached before the document camera is torn down, and the
// portrait goes before the document camera.
void CStationCameras::Drop() {
    if (!m_document && !m_portrait) return;
    if (m_hooks.dropping) m_hooks.dropping();
    m_documentFeed.Detach();
    DropPortrait();
    if (m_document) {
        if (m_hooks.documentDetaching) m_hooks.documentDetaching();
        m_document->Teardown();
        m_document.reset();
    }
    m_activeCamera = 0;
    m_twoViews = false;
}

// Each call moves one step through document, portrait and both views, back to document. With
// either camera missing nothing changes. A failure leaves the document camera alone and running,
// and reports the problem.
CameraProblem CStationCameras::Switch() {
    if (!m_document || !m_portrait) return CameraProblem::kNone;
    CameraProblem problem = CameraProblem::kNone;
    const int portraitWidth = m_settings.porCamWidth;
    const int portraitHeight = m_settings.porCamHeight;
    if (m_twoViews) {
        m_twoViews = false;
        m_activeCamera = 0;
        m_portrait->Stop();
        m_document->Run();
    } else if (m_activeCamera == 0) {
        m_document->Stop();
        // The built portrait stream is reused when its size matches the settings; otherwise it is
        // rebuilt at that size.
        const bool running =
            m_portrait->GetSize() == cv::Size(portraitWidth, portraitHeight)
                ? m_portrait->Run()
                : BuildPortrait(portraitWidth, portraitHeight) && m_portrait->Run();
        if (running) {
            m_activeCamera = 1;
        } else {
            // Without a portrait, later calls return at the top until PreparePortrait or a device
            // change builds one again.
            DropPortrait();
            problem = CameraProblem::kPortraitBusy;
            m_document->Run();
        }
    } else {
        m_activeCamera = 0;
        const cv::Size size = m_portrait->GetSize();
        // A 640x480 portrait has 307200 pixels, more than 76800, so it is rebuilt at 320x240; a
        // 320x240 stream is kept as it is.
        const bool ready =
            size.width * size.height <= kTwoViewPortraitPixels ||
            (BuildPortrait(kTwoViewPortraitWidth, kTwoViewPortraitHeight) && m_portrait->Run());
        if (ready) {
            m_twoViews = true;
            m_document->Run();
            m_portrait->Run();
        } else {
            DropPortrait();
            problem = CameraProblem::kTwoViewsFailed;
            m_document->Run();
        }
    }
    // Two views store 0, the document camera, as the current camera.
    m_settings.currentCamera = m_activeCamera;
    return problem;
}

// The device count decides: a document camera that appears is started and the portrait prepared,
// one that vanishes drops both cameras.
CStationCameras::DeviceChange CStationCameras::DevicesChanged() {
    const int present = CountDevices(m_settings.docPid, m_settings.docVid);
    if (present > 0 && !m_document) {
        DocumentCameraStart start =
            StartSelectedDocumentCamera(m_settings, m_documentEvents, m_log);
        if (!start.camera) return DeviceChange::kDocumentBackFailed;
        AttachDocument(std::move(start.camera));
        PreparePortrait();
        return DeviceChange::kDocumentBack;
    }
    if (present <= 0 && m_document) {
        Drop();
        return DeviceChange::kDocumentGone;
    }
    return DeviceChange::kNone;
}

// The active camera's rotation and the stored rotation each advance by the same step from their
// own value.
bool CStationCameras::Turn(int degrees) {
    CCaptureDevice* camera = Active();
    if (!camera) return false;
    camera->SetRotation((camera->GetRotation() + degrees) % 360);
    m_settings.rotation = (m_settings.rotation + degrees) % 360;
    return true;
}

// The change that was actually made is returned in 0..359: from 270 to 0 it gives (0 - 270 + 360)
// % 360 = 90.
std::optional<int> CStationCameras::TurnDocumentBack(int degrees) {
    if (!m_document) return std::nullopt;
    const int before = m_document->GetRotation();
    const int after = RotationAfterTurn(before, degrees);
    m_document->SetRotation(after);
    return (after - before + 360) % 360;
}

// The mode is stored even when no camera is active; the outline is shown only for deskew.
void CStationCameras::ApplyCropMode(CropMode mode) {
    m_settings.cutPageType = mode;
    CCaptureDevice* camera = Active();
    if (!camera) return;
    if (mode == CropMode::kDeskew) {
        camera->SetOverlay(true, m_settings.multiCutPage);
    } else {
        camera->SetOverlay(false, false);
    }
}

// The controls count as adjustable only when the camera reports an exposure range, and only then
// is the stored exposure applied.
ExposureState CStationCameras::InitExposure() {
    m_exposure = ExposureState{};
    m_exposure.automatic = m_settings.autoExposure;
    m_exposure.value = m_settings.exposure;
    if (!m_document) return m_exposure;
    PropertyRange range;
    if (m_document->GetPropertyRange(CameraProperty::Exposure, range) == ControlStatus::kOk) {
        m_exposure.adjustable = true;
        m_exposure.minimum = range.minimum;
        m_exposure.maximum = range.maximum;
        ApplyStoredExposure(*m_document, m_settings);
    }
    return m_exposure;
}

// From value 5 toward position 9 one call gives 6; the caller keeps calling until the value
// reaches the position.
ExposureState CStationCameras::StepExposure(int position) {
    if (!m_document || position == m_exposure.value) return m_exposure;
    // One step per move, whatever the distance, as the camera follows.
    m_exposure.value += position > m_exposure.value ? 1 : -1;
    m_document->SetProperty(m_exposure.value, CameraProperty::Exposure);
    m_settings.exposure = m_exposure.value;
    return m_exposure;
}

ExposureState CStationCameras::SetAutoExposure(bool automatic) {
    if (!m_document) return m_exposure;
    m_settings.autoExposure = automatic;
    m_exposure.automatic = automatic;
    if (automatic) {
        // A value past the range hands exposure to the camera.
        PropertyRange range;
        if (m_document->GetPropertyRange(CameraProperty::Exposure, range) == ControlStatus::kOk) {
            m_document->SetProperty(range.maximum + 1, CameraProperty::Exposure);
        }
        return m_exposure;
    }
    // Leaving automatic keeps the exposure the camera chose, when it can be read, and writes it
    // back as a fixed value.
    PropertyValue value;
    if (m_document->GetProperty(CameraProperty::Exposure, value) == ControlStatus::kOk) {
        m_exposure.value = value.value;
    }
    m_settings.exposure = m_exposure.value;
    m_document->SetProperty(m_exposure.value, CameraProperty::Exposure);
    return m_exposure;
}

ExposureState CStationCameras::ReadExposure() {
    if (!m_document) return m_exposure;
    PropertyValue value;
    if (m_document->GetProperty(CameraProperty::Exposure, value) != ControlStatus::kOk) {
        return m_exposure;
    }
    // The camera's flags decide the mode, and both mode and value are copied into the settings.
    m_exposure.automatic = value.flags == kPropertyAuto;
    m_exposure.value = value.value;
    m_settings.autoExposure = m_exposure.automatic;
    m_settings.exposure = value.value;
    return m_exposure;
}

// Nothing means no control needs updating. A change of mode returns the full fresh state. In
// automatic mode the camera's current value is shown without being stored.
std::optional<ExposureState> CStationCameras::PollExposure() {
    if (!m_document) return std::nullopt;
    PropertyValue value;
    if (m_document->GetProperty(CameraProperty::Exposure, value) != ControlStatus::kOk) {
        return std::nullopt;
    }
    // The camera's own dialog, or another program, may have switched the
    // mode: the controls follow the camera, not the last click.
    if ((value.flags == kPropertyAuto) != m_exposure.automatic) return ReadExposure();
    if (!m_exposure.automatic) return std::nullopt;
    ExposureState shown = m_exposure;
    shown.value = value.value;
    return shown;
}

// Camera 1 is the portrait, any other value the document camera. The camera object stays; only its
// stream is rebuilt.
bool CStationCameras::ChangeCaptureSize(int camera, int width, int height) {
    CCaptureDevice* device = camera == 1 ? m_portrait.get() : m_document.get();
    if (device == nullptr) return false;
    const cv::Size before = device->GetSize();
    const std::string vid = device->Vid();
    const std::string pid = device->Pid();
    const bool wasRunning = device->IsRunning();
    // The document camera's still button is watched when the stream was
    // built for it (as at start).
    const bool stillBranch = camera == 0 && m_settings.channels;
    // The workers reading the document camera wait while its stream is
    // rebuilt; the camera object, its rotation, margins and outline stay.
    auto held = [&](auto&& change) {
        // Only the document camera has workers to hold; the portrait change runs directly.
        return camera == 0 ? m_documentFeed.WhileHeld(change) : change();
    };
    // A size the link cannot carry shows only when the stream starts.
    auto streams = [&] { return !wasRunning || device->IsRunning() || device->Run(); };
    if (held([&] { return device->SetSize(width, height); }) == BuildStatus::kOk && streams()) {
        return true;
    }
    // The camera refused the size: it comes back at the size it had, so the
    // operator keeps a picture.
    if (m_log) m_log("the camera refused " + std::to_string(width) + "x" + std::to_string(height));
    BuildStatus back = held([&] { return device->SetSize(before.width, before.height); });
    // When the size could not be set back and nothing is built, the stream is rebuilt from the
    // device ids saved above.
    if (!device->IsBuilt()) {
        // The failed build tore the stream down: build it anew.
        back = held([&] { return device->BuildGraph(vid, pid, std::nullopt, stillBranch, 0); });
    }
    if (back != BuildStatus::kOk || !streams()) {
        if (m_log) m_log("the camera could not be restarted at its former size");
    }
    // False also when the former size was restored: the asked-for size did not take.
    return false;
}

// The default focus is written first, then a value ten past the maximum. The status of either
// write is not checked; kRefocusing means only that both were issued.
CStationCameras::FocusResult CStationCameras::Refocus() {
    if (!m_document) return FocusResult::kNoCamera;
    PropertyRange range;
    if (m_document->GetPropertyRange(CameraProperty::Focus, range) != ControlStatus::kOk) {
        return FocusResult::kNotAdjustable;
    }
    m_document->SetProperty(range.defaultValue, CameraProperty::Focus);
    m_document->SetProperty(range.maximum + 10, CameraProperty::Focus);
    return FocusResult::kRefocusing;
}

}  // namespace velmora
