/*
 * Runs the small recording dialog over a camera whose recording its owner has already prepared.
 * Start asks the camera to begin writing frames, then starts an elapsed clock and a 200 ms timer
 * that rewrites the status label. Stop, Escape and the window's close button all end in OnStop,
 * which stops the camera at most once, guarded by m_stopped, and rejects the dialog. The
 * destructor calls StopRecording only if OnStop never ran. The sound button looks up and launches
 * a settings program, and shows a non-modal notice when that fails.
 */
#include "app/video_to_file_dialog.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/label.h"
#include "app/sound_settings.h"
#include "camera/capture_device.h"

namespace velmora {

namespace {

constexpr int kLabelRefreshMs = 200;

}  // namespace

CCVideoToFile::CCVideoToFile(QWidget* parent, CCaptureDevice& camera)
    : QDialog(parent), m_camera(camera) {
    setWindowTitle(tr("视频录制"));
    setModal(true);

    m_status = new CLabel(this, tr("请单击开始录像按钮"));
    m_status->SetFontSize(8);
    m_status->SetFontBold(true);
    m_status->setMinimumWidth(m_status->fontMetrics().averageCharWidth() * 40);
    // The elapsed time changes the text five times a second: the dialog
    // keeps its size, so Stop never moves.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_startButton = new QPushButton(tr("开始录像"), this);
    m_stopButton = new QPushButton(tr("取消"), this);
    m_soundButton = new QPushButton(tr("管理音频设备"), this);
    m_startButton->setDefault(true);
    m_stopButton->setAutoDefault(false);
    m_soundButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_soundButton);
    buttons->addStretch(1);
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_stopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_startButton, &QPushButton::clicked, this, &CCVideoToFile::OnStart);
    connect(m_stopButton, &QPushButton::clicked, this, &CCVideoToFile::OnStop);
    connect(m_soundButton, &QPushButton::clicked, this, &CCVideoToFile::OnSoundSettings);
    m_timer.setInterval(kLabelRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CCVideoToFile::ShowElapsed);
}

CCVideoToFile::~CCVideoToFile() {
    // A dialog deleted without its buttons still closes the file.
    if (!m_stopped) m_camera.StopRecording();
}

void CCVideoToFile::OnStart() {
    // A valid elapsed clock means recording already began, so a second click does nothing.
    if (m_elapsed.isValid()) return;
    if (!m_camera.StartRecording()) {
        // Nothing would be written: say so rather than count seconds.
        m_status->setText(tr("无法开始录像"));
        m_startButton->setEnabled(false);
        return;
    }
    m_elapsed.start();
    m_timer.start();
    m_startButton->setEnabled(false);
    m_stopButton->setText(tr("停止录像"));
    ShowElapsed();
}

void CCVideoToFile::ShowElapsed() {
    // The clock is invalid before Start and after Stop, which shows 0.0; 2345 ms elapsed prints as
    // 2.3.
    const double seconds = m_elapsed.isValid() ? m_elapsed.elapsed() / 1000.0 : 0.0;
    m_status->setText(tr("视频录制中，录制时长：%1").arg(seconds, 0, 'f', 1));
}

void CCVideoToFile::OnStop() {
    m_timer.stop();
    // m_stopped limits StopRecording to one call, whether it comes from here or from the
    // destructor.
    if (!m_stopped) m_camera.StopRecording();
    m_stopped = true;
    // Invalidating makes Recording() false again.
    m_elapsed.invalidate();
    QDialog::reject();
}

// Escape and the close button reach reject, so they also close the file instead of only hiding the
// dialog.
void CCVideoToFile::reject() { OnStop(); }

void CCVideoToFile::OnSoundSettings() {
    const SoundSettingsProgram program = FindSoundSettings(m_soundSearchPaths);
    if (LaunchSoundSettings(program)) return;
    // Not modal: a recording under way keeps its label running.
    auto* box = new QMessageBox(
        QMessageBox::Information, windowTitle(),
        program.path.isEmpty() ? tr("没有找到声音设置程序") : tr("无法打开声音设置程序"),
        QMessageBox::Ok, this);
    // Nothing else keeps the box, so it deletes itself when dismissed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace velmora
