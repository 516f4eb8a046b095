// The text direction worker as the window receives it: a page shown upside
// down by the virtual camera becomes the signal to turn by 180 degrees, and
// once turned the page stays upright; a worker that cannot run says it
// ended.
#include <filesystem>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/orientation_bridge.h"
#include "camera/capture_device.h"
#include "camera/device_discovery.h"
#include "recognition/ocr_text.h"
#include "scene_generator.h"

using velmora::COrientationBridge;

namespace {

constexpr int kPatienceMs = 120000;
const char* const kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A page of printed Chinese on the desk, photographed upside down.
cv::Mat UpsideDownScene() {
    cv::Mat page(1500, 1160, CV_8UC3, cv::Scalar(236, 238, 240));
    auto fonts = cv::freetype::createFreeType2();
    fonts->loadFontData(kFont, 2);
    const char* lines[] = {"我们的国家和人民", "都在发展经济建设", "社会主义现代化的",
                           "工作学习生活方面", "中华人民共和国成", "立以来取得了很大"};
    for (int i = 0; i < 6; ++i) {
        fonts->putText(page, lines[i], {80, 200 + i * 200}, 110, cv::Scalar(30, 30, 30), -1,
                       cv::LINE_AA, true);
    }
    cv::Mat scene = velmora::scenes::MakeDesk({2592, 1944}, 5);
    velmora::scenes::PasteDocument(
        scene, page, velmora::scenes::PlaceQuad({1296, 972}, cv::Size2f(page.size()), 3.0f));
    cv::rotate(scene, scene, cv::ROTATE_180);
    return scene;
}

}  // namespace

class OrientationBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void TurnsAnUpsideDownPageUpright() {
        const std::filesystem::path templatePath = velmora::LocateOcrTemplate();
        if (templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        if (!std::filesystem::exists(kFont)) QSKIP("fonts-noto-cjk missing");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string picture = dir.filePath(QStringLiteral("upside_down.png")).toStdString();
        QVERIFY(cv::imwrite(picture, UpsideDownScene()));

        velmora::VirtualCameraConfig config;
        config.source = picture;
        velmora::DeviceEnvironment environment;
        environment.sysfsRoot = dir.filePath(QStringLiteral("no-sysfs")).toStdString();
        environment.devRoot = dir.filePath(QStringLiteral("no-dev")).toStdString();
        environment.virtualCameras.push_back(config);
        velmora::CCaptureDevice camera({}, {}, environment);
        QCOMPARE(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0),
                 velmora::BuildStatus::kOk);
        QVERIFY(camera.Run());
        QVERIFY(camera.WaitForFrames(1, kPatienceMs));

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
