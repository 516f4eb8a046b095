#pragma once

#include <functional>
#include <string>

#include <QString>

#include "capture/capture_interfaces.h"
#include "output/system_settings.h"

class QWidget;

namespace velmora {

class CCaptureDevice;
class CCVideoToFile;

// Which camera records, for the operator's messages.
enum class RecordingCamera { kDocument, kPortrait };

// What the recording command did.
struct RecordCommandResult {
    bool ran = false;       // the recording window was shown
    std::string videoPath;  // the video written ("NAME.avi", "NAME-1.avi" ...); "" when none
    bool prepared = false;  // the camera accepted the recording
};

// Shows the recording window and returns when it has closed; the default
// runs it modally (exec). Tests drive the window themselves.
using RecordDialogRunner = std::function<void(CCVideoToFile& dialog)>;
// Shows a message to the operator.
using OperatorMessage = std::function<void(const QString& text)>;

// The station's "录像": in the two-camera view it only says that one camera
// at a time can be recorded; otherwise it makes the next output name (none
// when the free-name prompt is cancelled), prepares the camera's recording
// under a temporary name and shows the recording window; the video then
// takes the first free name of "NAME.avi". The preview runs on while
// recording; should the camera have stopped by the end, it is started again
// or the operator is told the device may be in use.
RecordCommandResult RunRecordCommand(QWidget* parent, const SystemSettings& live,
                                     CCaptureDevice& camera, RecordingCamera which,
                                     bool twoCameraView, ICapturePrompts& prompts,
                                     const OperatorMessage& message,
                                     const RecordDialogRunner& runDialog = {});

}  // namespace velmora
