#include "app/orientation_bridge.h"

namespace velmora {

COrientationBridge::COrientationBridge(QObject* parent, IOrientationFrames& frames,
                                       std::string templatePath,
                                       COrientationWorker::Options options)
    : QObject(parent) {
    // Notices are queued calls on this object. The worker is joined before
    // the object goes (the destructor), and Qt drops calls still queued for
    // a deleted object.
    m_worker = std::make_unique<COrientationWorker>(
        frames, std::move(templatePath),
        [this](const OrientationNotice& notice) {
            const int run = m_run.load();
            QMetaObject::invokeMethod(
                this, [this, notice, run] { OnNotice(notice, run); }, Qt::QueuedConnection);
        },
        options);
}

COrientationBridge::~COrientationBridge() { m_worker.reset(); }

void COrientationBridge::SetEnabled(bool on) {
    if (on && !m_worker->Running()) ++m_run;
    m_worker->SetEnabled(on);
}

void COrientationBridge::OnNotice(const OrientationNotice& notice, int run) {
    // A notice of a run stopped since (queued before the stop) is stale.
    if (run != m_run.load() || !m_worker->Running()) return;
    if (notice.ended) {
        // Joins a thread that has already returned.
        m_worker->Stop();
        emit workerEnded();
        return;
    }
    // Upright text needs no turn.
    if (notice.angle != 0) emit rotationDetected(notice.angle);
}

}  // namespace velmora
