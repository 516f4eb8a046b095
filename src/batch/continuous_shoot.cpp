#include "batch/continuous_shoot.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>

#include "batch/document_inspector.h"
#include "batch/frame_inspection.h"

namespace velmora {

namespace {

// The dialog's interval field allows up to an hour; anything beyond, and
// anything that is not a number, is kept within reach of an int of
// milliseconds. A negative interval is a picture on every tick, as 0 is,
// without a countdown below zero on the label.
float UsableInterval(float seconds) {
    if (!(seconds > 0.0f)) return 0.0f;
    return std::min(seconds, 86400.0f);
}

int IntervalMilliseconds(float seconds) { return static_cast<int>(std::trunc(seconds * 1000.0f)); }

}  // namespace

bool SleepOneCycle(std::stop_token stop, std::chrono::milliseconds cycle) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, cycle, [] { return false; });
    return !stop.stop_requested();
}

CContinuousShoot::CContinuousShoot(float defaultInterval, bool smartAvailable, FrameFetch frames,
                                   NoticeSink notices, InspectCycleWait wait,
                                   std::chrono::milliseconds cycle)
    : m_frames(std::move(frames)),
      m_notices(std::move(notices)),
      m_wait(std::move(wait)),
      m_cycle(cycle),
      m_smartAvailable(smartAvailable) {
    const float tenths = std::trunc(UsableInterval(defaultInterval) * 10.0f);
    m_interval = tenths / 10.0f;
    m_remainingMs = static_cast<int>(tenths) * 100;
}

CContinuousShoot::~CContinuousShoot() { StopWorker(); }

ShootLabels CContinuousShoot::Labels() const {
    std::lock_guard lock(m_labelsMutex);
    return m_labels;
}

ShootLabels CContinuousShoot::Start(ShootMode mode, float interval) {
    if (!m_smartAvailable) mode = ShootMode::kTimed;
    m_interval = UsableInterval(interval);
    // One mode runs at a time; a start while running switches over.
    if (mode == ShootMode::kTimed) StopWorker();
    m_timedRunning = false;
    std::lock_guard lock(m_labelsMutex);
    if (mode == ShootMode::kTimed) {
        m_remainingMs = IntervalMilliseconds(m_interval);
        m_labels.status = ShootStatus::kNextShotIn;
        m_labels.seconds = m_remainingMs / 1000.0;
        m_timedRunning = true;
        return m_labels;
    }
    m_labels.status = ShootStatus::kDetecting;
    if (!m_worker.joinable()) {
        // The worker gets its own copy: the owner may set new parameters
        // for the next start meanwhile.
        m_worker = std::jthread(
            [this, params = m_detectorParams](std::stop_token stop) { InspectLoop(stop, params); });
    }
    return m_labels;
}

ShootLabels CContinuousShoot::Pause() {
    StopWorker();
    m_timedRunning = false;
    std::lock_guard lock(m_labelsMutex);
    m_labels.status = ShootStatus::kClickStart;
    return m_labels;
}

void CContinuousShoot::Stop() {
    StopWorker();
    m_timedRunning = false;
}

void CContinuousShoot::StopWorker() {
    if (!m_worker.joinable()) return;
    m_worker.request_stop();
    m_worker.join();
    m_worker = std::jthread();
}

ShootNotice CContinuousShoot::Tick() {
    ShootNotice notice;
    std::lock_guard lock(m_labelsMutex);
    if (m_timedRunning) {
        m_remainingMs -= 1000;
        if (m_remainingMs <= 0) {
            m_remainingMs = IntervalMilliseconds(m_interval);
            ++m_labels.shotCount;
            notice.takePicture = true;
        }
        m_labels.status = ShootStatus::kNextShotIn;
        m_labels.seconds = m_remainingMs / 1000.0;
    }
    notice.labels = m_labels;
    return notice;
}

void CContinuousShoot::InspectLoop(std::stop_token stop, const DetectorParams& params) {
    // A new history per run: pausing and starting again takes the page
    // lying there once more.
    CDocumentInspector inspector(params);
    while (!stop.stop_requested()) {
        if (!m_wait(stop, m_cycle)) break;
        ShootNotice notice;
        if (!m_frames) {
            std::lock_guard lock(m_labelsMutex);
            m_labels.status = ShootStatus::kNoVideo;
            notice.labels = m_labels;
        } else {
            const InspectVerdict verdict = inspector.Inspect(ReduceForInspection(m_frames()));
            if (verdict == InspectVerdict::kChanging) continue;  // labels stay as they are
            std::lock_guard lock(m_labelsMutex);
            switch (verdict) {
                case InspectVerdict::kNewDocument:
                    ++m_labels.shotCount;
                    m_labels.status = ShootStatus::kNewDocument;
                    notice.takePicture = true;
                    break;
                case InspectVerdict::kNoDocument:
                    m_labels.status = ShootStatus::kNoDocument;
                    break;
                case InspectVerdict::kOldDocument:
                case InspectVerdict::kChanging:
                    m_labels.status = ShootStatus::kOldDocument;
                    break;
            }
            notice.labels = m_labels;
        }
        if (m_notices) m_notices(notice);
    }
}

}  // namespace velmora
