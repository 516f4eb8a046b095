// Camera events reach the UI thread as signals: a burst of frames becomes
// one notice, button presses and losses are each delivered, a sink outliving
// its bridge is harmless, and a running virtual camera feeds the canvas.
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "app/camera_event_bridge.h"
#include "app/object_container.h"
#include "camera/device_discovery.h"
#include "camera/virtual_camera_config.h"

using velmora::CameraEvent;
using velmora::CCameraEventBridge;

class CameraEventBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void FramesAreCoalesced() {
        CCameraEventBridge bridge(nullptr);
        QSignalSpy frames(&bridge, &CCameraEventBridge::newFrame);
        QSignalSpy snapshots(&bridge, &CCameraEventBridge::snapshotButton);
        QSignalSpy lost(&bridge, &CCameraEventBridge::deviceLost);
        QSignalSpy devices(&bridge, &CCameraEventBridge::devicesChanged);
        const velmora::CameraEventSink sink = bridge.CameraSink();
        const velmora::DeviceChangeSink deviceSink = bridge.DeviceSink();
        std::thread camera([&] {
            for (int i = 0; i < 500; ++i) sink(CameraEvent::NewFrame);
            sink(CameraEvent::SnapshotButton);
            sink(CameraEvent::SnapshotButton);
            sink(CameraEvent::DeviceLost);
            for (int i = 0; i < 20; ++i) deviceSink({});
        });
        camera.join();
        QCoreApplication::processEvents();
        QCOMPARE(frames.count(), 1);
        QCOMPARE(snapshots.count(), 2);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(devices.count(), 1);
        // Once handled, the next frame gets a notice of its own.
        sink(CameraEvent::NewFrame);
        QCoreApplication::processEvents();
        QCOMPARE(frames.count(), 2);
    }

    void SinkOutlivesTheBridge() {
        velmora::CameraEventSink sink;
        {
            CCameraEventBridge bridge(nullptr);
            sink = bridge.CameraSink();
            sink(CameraEvent::NewFrame);  // queued to an object about to go
        }
        sink(CameraEvent::NewFrame);
        sink(CameraEvent::SnapshotButton);
        QCoreApplication::processEvents();  // nothing is delivered, nothing breaks
    }

    // The whole path: the virtual camera's preview worker publishes display
    // images on its thread, the canvas draws each on this one.
    void VirtualCameraFeedsTheCanvas() {
        const QString scenes = QStringLiteral(VELMORA_SOURCE_DIR "/data/scenes");
        velmora::VirtualCameraConfig config;
        config.source = scenes.toStdString();
        config.sizes = {{640, 480}};
        config.framesPerSecond = 20;
        config.snapshotOnSigusr1 = false;
        velmora::DeviceEnvironment environment;
        environment.sysfsRoot = "/nonexistent-sysfs";
        environment.devRoot = "/nonexistent-dev";
        environment.virtualCameras.push_back(config);

        QWidget window;
        auto* canvas = new velmora::CObjectContainer(&window);
        canvas->resize(320, 240);
        auto* bridge = new CCameraEventBridge(&window);
        velmora::CCaptureDevice camera(bridge->CameraSink(), {}, environment);
        QCOMPARE(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0),
                 velmora::BuildStatus::kOk);
        QVERIFY(camera.Run());
        camera.SetOverlay(true, false);
        canvas->SetFrameSource([&camera] { return camera.GetDisplayImage(); });
        connect(bridge, &CCameraEventBridge::newFrame, canvas,
                &velmora::CObjectContainer::NewFrameAvailable);
        window.show();
        QSignalSpy frames(bridge, &CCameraEventBridge::newFrame);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 20000);
        QCOMPARE(canvas->Frame().cols, 640);
        QCOMPARE(canvas->View().Scale(), 0.5f);
        camera.Teardown();
    }
};

QTEST_MAIN(CameraEventBridgeTest)
#include "camera_event_bridge_test.moc"
