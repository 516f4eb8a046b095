/*
 * Runs the start-up sequence of the document camera. StartDocumentCamera first has
 * SelectStationCameras choose the camera pair from the profile and complete the sizes.
 * StartSelectedDocumentCamera then builds and runs the capture device and applies the stored crop,
 * rotation, detection and exposure settings. The result is a DocumentCameraStart that carries a
 * failure kind and an operator message, or the running camera on success.
 */
#include "camera/camera_startup.h"

#include "base/data_locator.h"
#include "camera/device_discovery.h"

namespace velmora {

namespace {
// StartDocumentCamera compares against this text to tell a missing camera from a missing size, so
// the two failures must keep different messages.
const char* const kNoCameraMessage = "没有找到高拍仪设备，请检查高拍仪设备是否连接正确";
}  // namespace

std::string DefaultProfilePath() { return LocateDataFile("data.dat").string(); }

void AddVirtualCamera(const std::string& source) {
    // This copies the current environment, appends the new source and stores the whole copy back.
    DeviceEnvironment environment = CurrentDeviceEnvironment();
    VirtualCameraConfig config;
    config.source = source;
    environment.virtualCameras.push_back(config);
    SetDeviceEnvironment(environment);
}

void ApplyStoredExposure(CCaptureDevice& camera, const SystemSettings& settings) {
    PropertyRange range;
    if (camera.GetPropertyRange(CameraProperty::Exposure, range) != ControlStatus::kOk) return;
    if (settings.autoExposure) {
        // One past the maximum lies outside the range, and SetProperty turns that into automatic
        // mode.
        camera.SetProperty(range.maximum + 1, CameraProperty::Exposure);
    } else {
        // A stored value is aligned to the camera's step, and one outside the range also selects
        // automatic mode.
        camera.SetProperty(settings.exposure, CameraProperty::Exposure);
    }
}

std::string SelectStationCameras(const COemProfile& profile, SystemSettings& settings) {
    std::optional<CameraIdentity> identity = SelectCameraPair(
        profile.DeviceTable(),
        [](const std::string& pid, const std::string& vid) { return CountDevices(pid, vid); });
    if (!identity) return kNoCameraMessage;
    settings.docVid = identity->docVid;
    settings.docPid = identity->docPid;
    settings.porVid = identity->porVid;
    settings.porPid = identity->porPid;
    if (!ApplyModelDefaults(settings)) {
        return "the camera " + identity->docVid + "/" + identity->docPid +
               " has no size stored and no model defaults";
    }
    return {};
}

DocumentCameraStart StartSelectedDocumentCamera(SystemSettings& settings, CameraEventSink events,
                                                MessageSink messages) {
    DocumentCameraStart start;
    auto camera = std::make_unique<CCaptureDevice>(std::move(events), std::move(messages));
    camera->SetSize(settings.docCamWidth, settings.docCamHeight);
    if (camera->BuildGraph(settings.docVid, settings.docPid, std::nullopt, settings.channels, 0) !=
        BuildStatus::kOk) {
        start.failure = CameraStartFailure::kNoCamera;
        start.error = kNoCameraMessage;
        return start;
    }
    // The index is set once the camera is found and before Run, so the settings page has it even
    // when the camera turns out to be busy.
    settings.modelIndex = ModelIndex(settings.docVid, settings.docPid);
    if (!camera->Run()) {
        start.failure = CameraStartFailure::kBusy;
        start.error = "高拍仪设备可能被其他程序占用了，请检查";
        return start;
    }
    // Margins apply only when none is negative and at least one is non-zero; all zeros leave the
    // crop untouched.
    const bool anyMargin =
        settings.cutLeft || settings.cutTop || settings.cutRight || settings.cutBottom;
    if (settings.cutLeft >= 0 && settings.cutTop >= 0 && settings.cutRight >= 0 &&
        settings.cutBottom >= 0 && anyMargin) {
        camera->SetCropMargins(settings.cutLeft, settings.cutTop, settings.cutRight,
                               settings.cutBottom);
    }
    camera->SetRotation(settings.rotation);
    camera->SetOutlineRefinement(settings.refineDetection);
    // The overlay is switched on only for deskew cropping and is never switched off here.
    if (settings.cutPageType == CropMode::kDeskew) camera->SetOverlay(true, settings.multiCutPage);
    ApplyStoredExposure(*camera, settings);
    start.camera = std::move(camera);
    return start;
}

DocumentCameraStart StartDocumentCamera(const COemProfile& profile, SystemSettings& settings,
                                        CameraEventSink events, MessageSink messages) {
    DocumentCameraStart start;
    start.error = SelectStationCameras(profile, settings);
    if (!start.error.empty()) {
        start.failure = start.error == kNoCameraMessage ? CameraStartFailure::kNoCamera
                                                        : CameraStartFailure::kNoSize;
        return start;
    }
    return StartSelectedDocumentCamera(settings, std::move(events), std::move(messages));
}

}  // namespace velmora
