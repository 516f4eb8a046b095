// The station's recognition command over the virtual camera: the shutter
// sound and the next name first, nothing when the free name is cancelled,
// and a page read into the ".txt" beside the ".doc" name when there is no
// word processor.
#include <filesystem>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "app/app_test_support.h"
#include "app/ocr_command.h"
#include "output/naming.h"
#include "recognition/ocr_text.h"
#include "support/printed_page.h"

using velmora::OcrCommandResult;
using velmora::RecognitionStatus;
using velmora::test::kPatienceMs;

namespace {

// Counts the shutter sounds; answers the free-name prompt with `name`.
class FakePrompts : public velmora::ICapturePrompts {
public:
    int sounds = 0;
    // Left empty, so the free-name prompt behaves as if cancelled.
    std::optional<std::string> name;
    void PlayCaptureSound() override { ++sounds; }
    std::optional<std::string> PromptFreeName() override { return name; }
};

}  // namespace

// Each test gets a fresh folder, a page picture and a running virtual camera from init, and
// cleanup releases the camera again.
class OcrCommandTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A printed page filling the camera's view.
        cv::Mat page(960, 1280, CV_8UC3, cv::Scalar(228, 230, 232));
        // Without the font the page stays a blank grey sheet, which is enough for the cancel test;
        // the reading test skips in that case.
        if (velmora::test::HavePrintedFont()) {
            velmora::test::PrintLines(page, {"我们的国家和人民", "都在发展经济建设"}, {120, 300},
                                      300, 80);
        }
        const std::string picture = m_dir->filePath(QStringLiteral("page.png")).toStdString();
        QVERIFY(cv::imwrite(picture, page));
        m_config.source = picture;
        // One size matching the written picture, so frames have the page's 1280 by 960 pixels.
        m_config.sizes = {{1280, 960}};
        m_camera = velmora::test::VirtualOnlyCamera(m_config, *m_dir);
        QVERIFY(velmora::test::RunVirtualCamera(*m_camera, m_config));

        m_settings.folderPath = m_dir->filePath(QStringLiteral("out")).toStdString();
        m_settings.dateFolder = false;
        m_settings.typeOfImageName = velmora::NamingMode::kPrefix;
        m_settings.prefix = "IMG";
        // A known running number, so the reading test can check that the command leaves it
        // unchanged.
        m_settings.index = 7;
        QVERIFY(velmora::RefreshOutputFolder(m_settings));
    }
    // The camera was made with the current folder, so it goes before the next init replaces that
    // folder.
    void cleanup() { m_camera.reset(); }

    // With free naming and no name given, the shutter still sounds once, but neither the job nor
    // the progress window starts.
    void CancelledFreeNameDoesNothing() {
        m_settings.typeOfImageName = velmora::NamingMode::kFreeName;
        FakePrompts prompts;
        bool shown = false;
        const OcrCommandResult result =
            velmora::RunOcrCommand(nullptr, m_settings, *m_camera, prompts,
                                   [&](velmora::COCRProgressDlg&) { shown = true; });
        QVERIFY(!result.ran);
        QVERIFY(!shown);
        QCOMPARE(prompts.sounds, 1);
    }

    void ReadsThePageIntoATextFile() {
        if (velmora::LocateOcrTemplate().empty()) {
            QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        }
        if (!velmora::test::HavePrintedFont()) QSKIP("fonts-noto-cjk missing");
        FakePrompts prompts;
        // With the sound off, the shutter count must stay at zero even though a picture is taken.
        m_settings.playSound = false;
        QStringList opened;
        QString asked;
        // The dialog callback records the path it was asked to write, waits for the job to end,
        // then accepts. The writer always fails, so the command falls back to a text file, and the
        // opener records each path it is given.
        const OcrCommandResult result = velmora::RunOcrCommand(
            nullptr, m_settings, *m_camera, prompts,
            [&](velmora::COCRProgressDlg& dialog) {
                asked = dialog.OutputPath();
                dialog.show();
                QTRY_VERIFY_WITH_TIMEOUT(dialog.JobOver(), kPatienceMs);
                dialog.accept();
            },
            [](const std::string&, const std::string&) { return false; },
            [&](const QString& path) { opened << path; });
        QCOMPARE(prompts.sounds, 0);
        QVERIFY(result.ran);
        QCOMPARE(result.status, RecognitionStatus::kRecognized);
        const QString folder = QString::fromStdString(m_settings.currentFolder);
        QVERIFY2(asked.startsWith(folder + QStringLiteral("/IMG")) &&
                     asked.endsWith(QStringLiteral(".doc")),
                 qPrintable(asked));
        // The last three characters, "doc", become "txt", giving the path the fallback is expected
        // to use.
        QString text = asked;
        text.replace(text.size() - 3, 3, QStringLiteral("txt"));
        QCOMPARE(QString::fromStdString(result.outputPath), text);
        QVERIFY(std::filesystem::file_size(result.outputPath) > 0);
        // The opener is called exactly once, with the text file.
        QCOMPARE(opened, QStringList{text});
        // The command leaves the running number to the window.
        QCOMPARE(m_settings.index, 7);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    velmora::VirtualCameraConfig m_config;
    std::unique_ptr<velmora::CCaptureDevice> m_camera;
    velmora::SystemSettings m_settings;
};

// QTEST_MAIN supplies main(), which runs every private slot with init and cleanup around each one;
// the moc include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(OcrCommandTest)
#include "ocr_command_test.moc"
