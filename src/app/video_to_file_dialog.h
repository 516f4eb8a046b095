#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

class QPushButton;

namespace velmora {

class CCaptureDevice;
class CLabel;

// The small window of a recording ("视频录制"): the camera's recording has
// been prepared by the owner (the file exists, no frames yet); "开始录像"
// starts writing frames and a label counts the seconds, "停止录像" (or
// "取消" before the start) closes the file and the dialog. "管理音频设备"
// opens the desktop's sound input settings.
class CCVideoToFile : public QDialog {
    Q_OBJECT

public:
    // `camera` is not owned and outlives the dialog.
    CCVideoToFile(QWidget* parent, CCaptureDevice& camera);
    ~CCVideoToFile() override;

    // Where the sound settings program is looked for; the folders of $PATH
    // when empty (tests point it elsewhere).
    void SetSoundSearchPaths(const QStringList& paths) { m_soundSearchPaths = paths; }
    bool Recording() const { return m_elapsed.isValid(); }

public slots:
    // "开始录像".
    void OnStart();
    // "停止录像" / "取消": closes the file, then the dialog.
    void OnStop();
    // "管理音频设备".
    void OnSoundSettings();

protected:
    void reject() override;

private:
    void ShowElapsed();

    CCaptureDevice& m_camera;
    CLabel* m_status = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_soundButton = nullptr;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QStringList m_soundSearchPaths;
    bool m_stopped = false;
};

}  // namespace velmora
