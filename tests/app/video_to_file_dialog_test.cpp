// The recording window over the virtual camera: a short clip that an
// outside reader (ffprobe) plays, a cancel before the start that leaves a
// valid empty file, and the sound settings button, which starts the first
// settings program found on the search path or says there is none.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_test_support.h"
#include "app/label.h"
#include "app/record_command.h"
#include "app/video_to_file_dialog.h"
#include "output/naming.h"

using velmora::CCVideoToFile;
using velmora::test::FindButton;
using velmora::test::kPatienceMs;

namespace {

QString StatusLine(QWidget& dialog) { return dialog.findChild<velmora::CLabel*>()->text(); }

// The frames ffprobe decodes from the file's video stream; -1 when it
// cannot read the file.
int ProbedFrames(const QString& path) {
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"),
         QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    if (!probe.waitForFinished(kPatienceMs) || probe.exitCode() != 0) return -1;
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    return out == QStringLiteral("N/A") ? 0 : out.toInt();
}

}  // namespace

class VideoToFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_config.sizes = {{640, 480}};
        m_config.framesPerSecond = 10;
        m_camera = velmora::test::VirtualOnlyCamera(m_config, *m_dir);
        QVERIFY(velmora::test::RunVirtualCamera(*m_camera, m_config));
    }
    void cleanup() { m_camera.reset(); }

    void RecordsAClipThatPlays() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
            QSKIP("ffprobe is not installed");
        }
        const QString path = m_dir->filePath(QStringLiteral("IMG00001.avi"));
        QCOMPARE(Prepare(path), velmora::RecordPrepareStatus::kPrepared);
        CCVideoToFile dialog(nullptr, *m_camera);
        dialog.show();
        QCOMPARE(StatusLine(dialog), QStringLiteral("请单击开始录像按钮"));
        FindButton(dialog, QStringLiteral("开始录像"))->click();
        QVERIFY(dialog.Recording());
        QVERIFY(!FindButton(dialog, QStringLiteral("开始录像"))->isEnabled());
        QPushButton* stop = FindButton(dialog, QStringLiteral("停止录像"));
        QVERIFY(stop != nullptr);
        QVERIFY(StatusLine(dialog).startsWith(QStringLiteral("视频录制中，录制时长：")));
        // The label counts on while frames are written.
        QTRY_VERIFY_WITH_TIMEOUT(m_camera->RecordedFrames() >= 10, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(StatusLine(dialog) != QStringLiteral("视频录制中，录制时长：0.0"),
                                 kPatienceMs);
        stop->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_camera->RecordingState(), velmora::RecordState::kIdle);
        const int written = int(m_camera->RecordedFrames());
        QVERIFY(written >= 10);
        QCOMPARE(ProbedFrames(path), written);
    }

    // "取消" before the start: the file holds no frames and is still valid.
    void CancelBeforeStartLeavesAnEmptyFile() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
            QSKIP("ffprobe is not installed");
        }
        const QString path = m_dir->filePath(QStringLiteral("IMG00002.avi"));
        QCOMPARE(Prepare(path), velmora::RecordPrepareStatus::kPrepared);
        CCVideoToFile dialog(nullptr, *m_camera);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_camera->RecordedFrames(), 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(ProbedFrames(path), 0);
    }

    // Without a prepared recording the start says it cannot record instead
    // of counting seconds.
    void StartWithoutPreparedRecording() {
        CCVideoToFile dialog(nullptr, *m_camera);
        dialog.show();
        FindButton(dialog, QStringLiteral("开始录像"))->click();
        QVERIFY(!dialog.Recording());
        QCOMPARE(StatusLine(dialog), QStringLiteral("无法开始录像"));
        QVERIFY(FindButton(dialog, QStringLiteral("取消")) != nullptr);
    }

    // The first sound settings program on the search path is started on
    // its recording page; without one the operator is told so.
    void SoundSettingsButton() {
        const QString bin = m_dir->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        CCVideoToFile dialog(nullptr, *m_camera);
        dialog.SetSoundSearchPaths({bin});
        dialog.show();
        QPushButton* sound = FindButton(dialog, QStringLiteral("管理音频设备"));
        sound->click();
        QMessageBox* box = dialog.findChild<QMessageBox*>();
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("没有找到声音设置程序"));
        QVERIFY(!box->isModal());
        box->close();

        // A stand-in for the volume control that notes its arguments; a
        // second program later in the list is not the one started.
        const QString marker = m_dir->filePath(QStringLiteral("started"));
        const auto script = [&](const QString& name, const QString& line) {
            QFile file(bin + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("#!/bin/sh\n" + line + "\n").toUtf8());
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner);
        };
        script(QStringLiteral("gnome-control-center"), QStringLiteral("echo gnome > ") + marker);
        script(QStringLiteral("pavucontrol"), QStringLiteral("echo \"$@\" > ") + marker);
        sound->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile(marker).size() > 0, kPatienceMs);
        QFile started(marker);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll().trimmed(), QByteArray("--tab=4"));
    }

    // The station's "录像": one camera at a time, a recording into the next
    // output name with ".avi", the preview running on afterwards.
    void RecordCommand() {
        velmora::SystemSettings settings;
        settings.folderPath = m_dir->filePath(QStringLiteral("out")).toStdString();
        settings.dateFolder = false;
        settings.typeOfImageName = velmora::NamingMode::kPrefix;
        QVERIFY(velmora::RefreshOutputFolder(settings));
        velmora::ICapturePrompts prompts;
        QStringList messages;
        const auto tell = [&](const QString& text) { messages << text; };

        bool shown = false;
        velmora::RecordCommandResult result = velmora::RunRecordCommand(
            nullptr, settings, *m_camera, velmora::RecordingCamera::kDocument, true, prompts, tell,
            [&](CCVideoToFile&) { shown = true; });
        QVERIFY(!result.ran);
        QVERIFY(!shown);
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "只能录制其中的一个摄像头的视频，请切换到主摄像头或副摄像头！")});

        messages.clear();
        // As the operator records: start, a few frames, stop.
        const auto recordAFewFrames = [this](CCVideoToFile& dialog) {
            dialog.show();
            FindButton(dialog, QStringLiteral("开始录像"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(m_camera->RecordedFrames() >= 3, kPatienceMs);
            FindButton(dialog, QStringLiteral("停止录像"))->click();
        };
        result = velmora::RunRecordCommand(nullptr, settings, *m_camera,
                                           velmora::RecordingCamera::kDocument, false, prompts,
                                           tell, recordAFewFrames);
        QVERIFY(result.ran);
        QVERIFY(result.prepared);
        const QString video = QString::fromStdString(result.videoPath);
        QVERIFY2(video.startsWith(QString::fromStdString(settings.currentFolder) +
                                  QStringLiteral("/IMG")) &&
                     video.endsWith(QStringLiteral(".avi")),
                 qPrintable(video));
        QVERIFY(QFile(video).size() > 0);
        QVERIFY(m_camera->RecordedFrames() >= 3);
        QVERIFY(m_camera->IsRunning());
        QVERIFY(messages.isEmpty());

        // The same name again (the number was not raised): the first video
        // stays as it was and the second takes the next free name; no
        // temporary file is left behind.
        const qint64 firstSize = QFile(video).size();
        const velmora::RecordCommandResult again = velmora::RunRecordCommand(
            nullptr, settings, *m_camera, velmora::RecordingCamera::kDocument, false, prompts, tell,
            recordAFewFrames);
        const QString second = QString::fromStdString(again.videoPath);
        QCOMPARE(second, video.chopped(4) + QStringLiteral("-1.avi"));
        QCOMPARE(QFile(video).size(), firstSize);
        QVERIFY(QFile(second).size() > 0);
        QCOMPARE(QDir(QString::fromStdString(settings.currentFolder))
                     .entryList(QDir::Files | QDir::Hidden)
                     .size(),
                 2);
    }

private:
    velmora::RecordPrepareStatus Prepare(const QString& path) {
        return m_camera->PrepareRecording(0, m_config.vid, m_config.pid, path.toStdString(), -1);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    velmora::VirtualCameraConfig m_config;
    std::unique_ptr<velmora::CCaptureDevice> m_camera;
};

QTEST_MAIN(VideoToFileDialogTest)
#include "video_to_file_dialog_test.moc"
