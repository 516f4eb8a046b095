#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/message_sink.h"
#include "output/system_settings.h"
#include "station/station_cameras.h"

namespace velmora {

// A command's settings: what the settings file holds, and what the command
// uses (the file's values with the command's own overrides, which are
// never written back).
struct CommandSettings {
    SystemSettings stored;
    SystemSettings run;
};

// The operator's message for a camera problem, as the station says it.
std::string CameraProblemText(CameraProblem problem);

// The station without a window, as a command-line command runs it: the
// profile's camera pair is chosen and the document camera started by the
// same cameras object the window uses, and the running number and the
// settings are stored as the window stores them.
class CCommandStation {
public:
    enum class Failure { kNone, kProfile, kPrepare, kNoCamera, kBusy, kNoFrame };
    struct Opened {
        std::unique_ptr<CCommandStation> station;  // null on failure
        Failure failure = Failure::kNone;
        std::string why;  // for the operator, on failure
    };
    // Loads the profile at `profilePath`, runs `prepare` (false ends the
    // opening with kPrepare: the caller said why), picks the camera pair
    // among the cameras present, starts the document camera and waits for
    // its first frame. Library messages go to `messages`.
    static Opened Open(const std::string& profilePath, CommandSettings settings,
                       const std::function<bool(SystemSettings& run)>& prepare,
                       MessageSink messages);

    CommandSettings& Settings() { return m_settings; }
    const SystemSettings& Run() const { return m_settings.run; }
    // The document camera; valid until StopCamera.
    CCaptureDevice& Camera() { return *m_cameras->Document(); }
    // Whether the camera went away while it ran (any thread).
    bool CameraLost() const { return m_lost->load(); }
    // Stops the camera; the settings stay for SaveSettings.
    void StopCamera() { m_cameras->Drop(); }

    // Stores the running number the run raised. False when the file does
    // not hold it afterwards.
    bool StoreRunningNumber();
    // Writes back what a run keeps: the running number and the defaults of
    // the camera model chosen at this start, worked out from what the file
    // holds, so that no override reaches the file. False when the file
    // cannot be written.
    bool SaveSettings();

private:
    explicit CCommandStation(CommandSettings settings);

    CommandSettings m_settings;
    std::shared_ptr<std::atomic<bool>> m_lost = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<CStationCameras> m_cameras;
};

}  // namespace velmora
