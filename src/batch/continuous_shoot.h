#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include <opencv2/core.hpp>

#include "batch/shoot_labels.h"
#include "capture/document_detector.h"

namespace velmora {

// The two ways of continuous shooting.
enum class ShootMode {
    kTimed = 0,  // "定时": a picture every N seconds
    kSmart = 1,  // "智能连拍": a picture whenever a new document has come to rest
};

// What continuous shooting tells its owner: take one picture now (the owner
// runs the same capture command as its capture button), and the labels as
// they are after it. Handed over by value.
struct ShootNotice {
    bool takePicture = false;
    ShootLabels labels;
};

// Waits one inspect cycle; false when a stop was requested meanwhile (the
// wait must end at once then). Tests drive the cycles by hand through it.
using InspectCycleWait = std::function<bool(std::stop_token stop, std::chrono::milliseconds cycle)>;

// The default wait: sleeps the cycle unless stopped first.
bool SleepOneCycle(std::stop_token stop, std::chrono::milliseconds cycle);

// Continuous shooting without a window: the timed state (interval, the
// one-second tick, the labels), the smart mode's inspect worker and the
// picture count. It never captures by itself; every picture due is a notice
// to the owner.
//
// Every method is called on the owner's thread. The timed mode's notices
// are the return values of Tick; the smart mode's come from the inspect
// worker's thread through the sink, which must only hand them over (a
// queued call, a posted task) and never call back into this object.
class CContinuousShoot {
public:
    // A copy of the camera's newest frame, or an empty image; called on the
    // worker thread. An empty function means the camera has no video object.
    using FrameFetch = std::function<cv::Mat()>;
    using NoticeSink = std::function<void(const ShootNotice& notice)>;

    static constexpr std::chrono::milliseconds kInspectCycle{800};

    // `defaultInterval` in seconds is kept to one decimal (cut, not
    // rounded). Without `smartAvailable` (the active camera is not the
    // document camera) only the timed mode runs.
    CContinuousShoot(float defaultInterval, bool smartAvailable, FrameFetch frames,
                     NoticeSink notices, InspectCycleWait wait = SleepOneCycle,
                     std::chrono::milliseconds cycle = kInspectCycle);
    // Stops the worker (waits for it).
    ~CContinuousShoot();
    CContinuousShoot(const CContinuousShoot&) = delete;
    CContinuousShoot& operator=(const CContinuousShoot&) = delete;

    float Interval() const { return m_interval; }
    bool SmartAvailable() const { return m_smartAvailable; }
    // The mode a new dialog offers: smart when available.
    ShootMode InitialMode() const {
        return m_smartAvailable ? ShootMode::kSmart : ShootMode::kTimed;
    }

    // Starts in `mode` (timed when smart is unavailable) with the interval
    // in seconds read now; both hold until the next start. Timed mode: the
    // owner calls Tick every second from now on. Smart mode: the worker
    // starts with an empty history unless it is running. Returns the labels
    // to show.
    ShootLabels Start(ShootMode mode, float interval);
    // Stops the worker and the ticks; the count is kept.
    ShootLabels Pause();
    // The presence test's detector parameters from the next smart start on
    // (the defaults until then): the settings' (DetectorParamsOf).
    void SetDetectorParams(const DetectorParams& params) { m_detectorParams = params; }
    // Stops the worker and the ticks; the owner then ends the dialog.
    void Stop();

    // The one-second tick of the timed mode; a notice without a picture and
    // with unchanged labels when the timed mode is not running.
    ShootNotice Tick();

    bool TimedRunning() const { return m_timedRunning; }
    bool WorkerRunning() const { return m_worker.joinable(); }
    ShootLabels Labels() const;

private:
    void StopWorker();
    void InspectLoop(std::stop_token stop, const DetectorParams& params);

    const FrameFetch m_frames;
    const NoticeSink m_notices;
    const InspectCycleWait m_wait;
    const std::chrono::milliseconds m_cycle;
    const bool m_smartAvailable;

    // Owner's thread only.
    float m_interval = 0;
    int m_remainingMs = 0;
    bool m_timedRunning = false;

    // Guards m_labels (the count and status) against the worker, which
    // updates them on each verdict.
    mutable std::mutex m_labelsMutex;
    ShootLabels m_labels;

    DetectorParams m_detectorParams;
    std::jthread m_worker;
};

}  // namespace velmora
