// The text direction worker as the window receives it: a page shown upside
// down by the virtual camera becomes the signal to turn by 180 degrees, and
// once turned the page stays upright; a worker that cannot run, or whose
// camera went away, says it ended.
#include <atomic>
#include <filesystem>
#include <thread>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "app/app_test_support.h"
#include "app/orientation_bridge.h"
#include "recognition/ocr_text.h"
#include "station/camera_feed.h"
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

        // Read through the feed, as the window's bridge reads its camera.
        velmora::CCameraFeed feed;
        feed.Attach(&camera);
        COrientationBridge bridge(nullptr, feed, templatePath.string());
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

    // The feed lets the window drop its camera while workers read it: the
    // detach waits for a read in progress, later reads find no camera, and
    // the orientation worker then ends as for a camera that is gone.
    void FeedOutlivesItsCamera() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        velmora::VirtualCameraConfig config;
        config.sizes = {{640, 480}};
        auto camera = velmora::test::VirtualOnlyCamera(config, dir);
        QVERIFY(velmora::test::RunVirtualCamera(*camera, config));
        velmora::CCameraFeed feed;
        feed.Attach(camera.get());
        const velmora::CContinuousShoot::FrameFetch fetch = feed.Fetch();
        QCOMPARE(fetch().size(), cv::Size(640, 480));

        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::atomic<int> withoutCamera{0};
        std::thread reader([&] {
            while (!done.load()) {
                feed.WaitForNewFrames(1, std::chrono::milliseconds(50));
                if (!feed.CurrentFrame()) ++withoutCamera;
                ++reads;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(reads.load() > 3, kPatienceMs);
        feed.Detach();
        camera.reset();
        QTRY_VERIFY_WITH_TIMEOUT(withoutCamera.load() > 3, kPatienceMs);
        done = true;
        reader.join();
        QVERIFY(fetch().empty());

        const std::filesystem::path templatePath = velmora::LocateOcrTemplate();
        if (templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        COrientationBridge bridge(nullptr, feed, templatePath.string());
        QSignalSpy ended(&bridge, &COrientationBridge::workerEnded);
        bridge.SetEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kPatienceMs);
        QVERIFY(!bridge.Running());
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
