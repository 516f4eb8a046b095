// The text direction worker as the window receives it: a page shown upside
// down by the virtual camera becomes the signal to turn by 180 degrees, and
// once turned the page stays upright; a worker that cannot run says it
// ended.
#include <filesystem>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "app/app_test_support.h"
#include "app/orientation_bridge.h"
#include "recognition/ocr_text.h"
#include "support/printed_page.h"

using velmora::COrientationBridge;
using velmora::test::kPatienceMs;

class OrientationBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void TurnsAnUpsideDownPageUpright() {
        const std::filesystem::path templatePath = velmora::LocateOcrTemplate();
        if (templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        if (!velmora::test::HavePrintedFont()) QSKIP("fonts-noto-cjk missing");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string picture = dir.filePath(QStringLiteral("upside_down.png")).toStdString();
        QVERIFY(cv::imwrite(picture, velmora::test::UpsideDownTextScene()));

        velmora::VirtualCameraConfig config;
        config.source = picture;
        const auto device = velmora::test::VirtualOnlyCamera(config, dir);
        QVERIFY(velmora::test::RunVirtualCamera(*device, config));
        velmora::CCaptureDevice& camera = *device;

        velmora::CCameraOrientationFrames frames(camera);
        COrientationBridge bridge(nullptr, frames, templatePath.string());
        QSignalSpy turns(&bridge, &COrientationBridge::rotationDetected);
        QSignalSpy ended(&bridge, &COrientationBridge::workerEnded);
        // The window's side: turn the preview back by the angle reported.
        connect(&bridge, &COrientationBridge::rotationDetected, &bridge, [&](int angle) {
            camera.SetRotation(velmora::RotationAfterTurn(camera.GetRotation(), angle));
            bridge.RotationApplied();
        });
        bridge.SetEnabled(true);
        QVERIFY(bridge.Running());
        QTRY_VERIFY_WITH_TIMEOUT(turns.count() >= 1, kPatienceMs);
        QCOMPARE(turns.first().first().toInt(), 180);
        QCOMPARE(camera.GetRotation(), 180);

        // Upright now: a few more looks turn nothing.
        QTest::qWait(3000);
        QCOMPARE(turns.count(), 1);
        QCOMPARE(camera.GetRotation(), 180);
        bridge.Stop();
        QVERIFY(!bridge.Running());
        QCOMPARE(ended.count(), 0);
    }

    // Without a template the worker ends by itself; the bridge forgets it
    // and can be started again.
    void EndsWithoutTemplate() {
        struct NoFrames : velmora::IOrientationFrames {
            std::optional<cv::Mat> CurrentFrame() override { return cv::Mat(); }
            bool WaitForNewFrames(int, std::chrono::milliseconds) override { return true; }
        } frames;
        COrientationBridge bridge(nullptr, frames, "/nonexistent/OCR_RLDA_LN_Gra.tpl");
        QSignalSpy ended(&bridge, &COrientationBridge::workerEnded);
        bridge.SetEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kPatienceMs);
        QVERIFY(!bridge.Running());
        bridge.SetEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, kPatienceMs);
    }
};

QTEST_MAIN(OrientationBridgeTest)
#include "orientation_bridge_test.moc"
