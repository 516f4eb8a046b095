/*
 * Opens a windowless station in a fixed order: profile, the caller's prepare hook on the run
 * settings, camera pair selection, camera start, then the first frame. A step that fails returns
 * an Opened with a failure kind, a reason and no station. Camera loss is recorded in a shared
 * atomic flag that the event sink holds by shared_ptr. Saving copies the run's running number and
 * camera ids into the stored settings, so the run's other overrides stay out of the file.
 */
#include "station/command_station.h"

#include "camera/camera_models.h"
#include "camera/camera_startup.h"
#include "camera/oem_profile.h"

namespace velmora {

namespace {
// How long a command waits for the first frame of a camera that started.
constexpr int kFirstFrameMs = 20000;
}  // namespace

// kNone, and any value outside the enum, give an empty string. Open never shows it, since kNone
// means the start succeeded.
std::string CameraProblemText(CameraProblem problem) {
    switch (problem) {
        case CameraProblem::kNone:
            return {};
        case CameraProblem::kDocumentMissing:
            return "没有找到高拍仪设备，请检查高拍仪设备是否连接正确";
        case CameraProblem::kDocumentBusy:
            return "高拍仪设备可能被其他程序占用了，请检查";
        case CameraProblem::kPortraitBusy:
            return "人像设备被占用，切换摄像头失败！";
        case CameraProblem::kTwoViewsFailed:
            return "USB数据传输率低或人像设备被占用，切换同时打开两个摄像头失败！";
        case CameraProblem::kDocumentUnplugged:
            return "高拍仪设备被拔出或接触不良，请检查！";
        case CameraProblem::kReplugFailed:
            return "文档设备可能被占用，无法打开";
    }
    return {};
}

CCommandStation::CCommandStation(CommandSettings settings) : m_settings(std::move(settings)) {}

CCommandStation::Opened CCommandStation::Open(const std::string& profilePath,
                                              CommandSettings settings,
                                              const std::function<bool(SystemSettings&)>& prepare,
                                              MessageSink messages) {
    Opened opened;
    COemProfile profile;
    if (profile.LoadProfile(profilePath, &opened.why) != 0) {
        opened.failure = Failure::kProfile;
        return opened;
    }
    // The constructor is private, so std::make_unique cannot call it; a plain new inside this
    // static member can.
    std::unique_ptr<CCommandStation> station(new CCommandStation(std::move(settings)));
    // A missing hook is skipped. A false return stops before any camera is touched; the hook
    // reports its own reason, so nothing is written to opened.why here.
    if (prepare && !prepare(station->m_settings.run)) {
        opened.failure = Failure::kPrepare;
        return opened;
    }
    // A command has no one to hear the shutter.
    station->m_settings.run.playSound = false;
    // Failure comes back as a non-empty reason text rather than a code; an empty string means a
    // camera pair was selected.
    if (std::string why = SelectStationCameras(profile, station->m_settings.run); !why.empty()) {
        opened.failure = Failure::kNoCamera;
        opened.why = std::move(why);
        return opened;
    }
    // The lambda copies the shared_ptr, so the flag stays alive as long as the cameras object
    // keeps the sink. Only DeviceLost sets it, and nothing here clears it.
    CameraEventSink events = [lost = station->m_lost](CameraEvent event) {
        if (event == CameraEvent::DeviceLost) lost->store(true);
    };
    station->m_cameras = std::make_unique<CStationCameras>(
        station->m_settings.run, std::move(events), CameraEventSink{}, std::move(messages),
        CStationCameras::Hooks{});
    // Only a busy document camera maps to kBusy; every other problem becomes kNoCamera, with the
    // problem's operator text as the reason.
    if (const CameraProblem problem = station->m_cameras->Start();
        problem != CameraProblem::kNone) {
        opened.failure =
            problem == CameraProblem::kDocumentBusy ? Failure::kBusy : Failure::kNoCamera;
        opened.why = CameraProblemText(problem);
        return opened;
    }
    // Open returns a station only after one frame has arrived, waiting up to kFirstFrameMs (20 s).
    if (!station->Camera().WaitForFrames(1, kFirstFrameMs)) {
        opened.failure = Failure::kNoFrame;
        opened.why = "the camera delivered no frame";
        return opened;
    }
    opened.station = std::move(station);
    return opened;
}

// The run's index is copied over the stored one first, because StoreRunningNumber works on the
// stored settings.
bool CCommandStation::StoreRunningNumber() {
    m_settings.stored.index = m_settings.run.index;
    return m_settings.stored.StoreRunningNumber();
}

bool CCommandStation::SaveSettings() {
    SystemSettings& stored = m_settings.stored;
    const SystemSettings& run = m_settings.run;
    stored.index = run.index;
    // The model's defaults fill what the file leaves unchosen, as at the
    // program's start; the run's own values may carry overrides.
    stored.docVid = run.docVid;
    stored.docPid = run.docPid;
    // Runs after the camera ids are copied, so the defaults follow the model chosen at this start.
    // All other stored fields keep the file's values.
    ApplyModelDefaults(stored);
    return stored.Save();
}

}  // namespace velmora
