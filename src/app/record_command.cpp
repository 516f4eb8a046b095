#include "app/record_command.h"

#include <QCoreApplication>

#include "app/video_to_file_dialog.h"
#include "camera/capture_device.h"
#include "output/naming.h"

namespace velmora {

namespace {

QString Text(const char* source) {
    return QCoreApplication::translate("velmora::RecordCommand", source);
}

}  // namespace

RecordCommandResult RunRecordCommand(QWidget* parent, const SystemSettings& live,
                                     CCaptureDevice& camera, RecordingCamera which,
                                     bool twoCameraView, ICapturePrompts& prompts,
                                     const OperatorMessage& message,
                                     const RecordDialogRunner& runDialog) {
    if (twoCameraView) {
        if (message) {
            message(Text(
                QT_TRANSLATE_NOOP("velmora::RecordCommand",
                                  "只能录制其中的一个摄像头的视频，请切换到主摄像头或副摄像头！")));
        }
        return {};
    }
    const std::string name =
        MakeOutputName(live, 0, [&prompts] { return prompts.PromptFreeName(); });
    if (name.empty()) return {};

    RecordCommandResult result;
    result.ran = true;
    result.videoPath = name + ".avi";
    // The recording goes at the camera's current size and format.
    result.prepared = camera.PrepareRecording(0, camera.Vid(), camera.Pid(), result.videoPath,
                                              -1) == RecordPrepareStatus::kPrepared;
    {
        CCVideoToFile dialog(parent, camera);
        if (runDialog) {
            runDialog(dialog);
        } else {
            dialog.exec();
        }
    }
    if (!camera.IsRunning() && !camera.Run() && message) {
        message(
            which == RecordingCamera::kDocument
                ? Text(QT_TRANSLATE_NOOP("velmora::RecordCommand", "文档设备可能被占用，无法打开"))
                : Text(
                      QT_TRANSLATE_NOOP("velmora::RecordCommand", "人像设备可能被占用，无法打开")));
    }
    return result;
}

}  // namespace velmora
