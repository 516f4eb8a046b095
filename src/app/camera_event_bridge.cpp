#include "app/camera_event_bridge.h"

#include <atomic>
#include <mutex>

#include <QMetaObject>

namespace velmora {

// Outlives the bridge inside the sinks the cameras hold.
struct CCameraEventBridge::Shared {
    // Guards target: cleared by the bridge's destructor, read by the
    // camera threads while they post.
    std::mutex mutex;
    CCameraEventBridge* target = nullptr;
    std::atomic<bool> framePending{false};
    std::atomic<bool> devicesPending{false};

    template <typename Function>
    void Post(Function function) {
        std::lock_guard lock(mutex);
        // A call posted to an object deleted before it runs is dropped by
        // Qt, so the function (run on the object's thread) finds target
        // set; the lock makes sure the object is not being deleted right now.
        if (target) QMetaObject::invokeMethod(target, function, Qt::QueuedConnection);
    }
};

CCameraEventBridge::CCameraEventBridge(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->target = this;
}

CCameraEventBridge::~CCameraEventBridge() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->target = nullptr;
}

CameraEventSink CCameraEventBridge::CameraSink() {
    return [shared = m_shared](CameraEvent event) {
        switch (event) {
            case CameraEvent::NewFrame:
                if (!shared->framePending.exchange(true)) {
                    shared->Post([shared] { shared->target->DeliverFrame(); });
                }
                break;
            case CameraEvent::SnapshotButton:
                shared->Post([shared] { emit shared->target->snapshotButton(); });
                break;
            case CameraEvent::DeviceLost:
                shared->Post([shared] { emit shared->target->deviceLost(); });
                break;
        }
    };
}

DeviceChangeSink CCameraEventBridge::DeviceSink() {
    return [shared = m_shared](const DeviceChange&) {
        if (!shared->devicesPending.exchange(true)) {
            shared->Post([shared] { shared->target->DeliverDevices(); });
        }
    };
}

void CCameraEventBridge::DeliverFrame() {
    // Cleared before the signal: a frame published while the window draws
    // this one gets a notice of its own.
    m_shared->framePending.store(false);
    emit newFrame();
}

void CCameraEventBridge::DeliverDevices() {
    m_shared->devicesPending.store(false);
    emit devicesChanged();
}

}  // namespace velmora
