#pragma once

#include <memory>

#include <QObject>

#include "camera/capture_device.h"
#include "camera/device_monitor.h"

namespace velmora {

// Turns what cameras and the device monitor report on their own threads
// into signals on the thread this object lives on (the UI thread). New
// frames are coalesced: while one notice waits to be handled, further
// frames add nothing, so a slow window never builds a queue of stale frames
// and always fetches the newest one. The sinks stay safe to call after the
// bridge is gone (they then do nothing).
class CCameraEventBridge : public QObject {
    Q_OBJECT

public:
    explicit CCameraEventBridge(QObject* parent);
    ~CCameraEventBridge() override;

    // For CCaptureDevice.
    CameraEventSink CameraSink();
    // For IDeviceMonitor::Start.
    DeviceChangeSink DeviceSink();

signals:
    void newFrame();
    void snapshotButton();
    void deviceLost();
    // Cameras were plugged in or pulled out; coalesced like frames.
    void devicesChanged();

private:
    struct Shared;
    void DeliverFrame();
    void DeliverDevices();

    std::shared_ptr<Shared> m_shared;
};

}  // namespace velmora
