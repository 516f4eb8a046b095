#include "app/record_command.h"

#include <cstring>

#include <QCoreApplication>

#include "app/video_to_file_dialog.h"
#include "base/atomic_file.h"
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
    // Written under a hidden temporary name, the video takes the first free
    // name of NAME.avi only when it is closed: it never replaces an earlier
    // file, and a station killed while recording leaves no unplayable file
    // under a final name.
    AtomicFile file(name + ".avi", NameClash::kNextFreeName);
    // The recording goes at the camera's current size and format.
    result.prepared = !file.TempPath().empty() &&
                      camera.PrepareRecording(0, camera.Vid(), camera.Pid(), file.TempPath(), -1) ==
                          RecordPrepareStatus::kPrepared;
    {
        CCVideoToFile dialog(parent, camera);
        if (runDialog) {
            runDialog(dialog);
        } else {
            dialog.exec();
        }
    }
    // The dialog closed the recording; a file that got no frame is dropped.
    if (result.prepared && camera.RecordedFrames() > 0) {
        if (file.Commit()) {
            result.videoPath = file.FinalPath();
        } else if (message) {
            message(Text(QT_TRANSLATE_NOOP("velmora::RecordCommand", "无法保存录像：%1"))
                        .arg(QString::fromLocal8Bit(std::strerror(file.Error()))));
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
