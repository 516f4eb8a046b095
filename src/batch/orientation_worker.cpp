#include "batch/orientation_worker.h"

#include <condition_variable>
#include <mutex>

#include "batch/thread_priority.h"
#include "camera/capture_device.h"
#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "capture/reduce.h"
#include "recognition/text_orientation_detector.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `when`; false when a stop was requested meanwhile.
bool SleepUntil(std::stop_token stop, Clock::time_point when) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, when, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

std::optional<cv::Mat> CCameraOrientationFrames::CurrentFrame() {
    return m_camera.GetCurrentFrame();
}

bool CCameraOrientationFrames::WaitForNewFrames(int count, std::chrono::milliseconds timeout) {
    return m_camera.WaitForFrames(count, static_cast<int>(timeout.count()));
}

int RotationAfterTurn(int rotation, int angle) { return ((rotation - angle) % 360 + 360) % 360; }

COrientationWorker::COrientationWorker(IOrientationFrames& frames, std::string templatePath,
                                       NoticeSink notices)
    : COrientationWorker(frames, std::move(templatePath), std::move(notices), Options{}) {}

COrientationWorker::COrientationWorker(IOrientationFrames& frames, std::string templatePath,
                                       NoticeSink notices, Options options)
    : m_frames(frames),
      m_templatePath(std::move(templatePath)),
      m_notices(std::move(notices)),
      m_options(options) {}

COrientationWorker::~COrientationWorker() { Stop(); }

void COrientationWorker::Start() {
    if (m_thread.joinable()) return;
    m_applied.store(false);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void COrientationWorker::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
    m_thread = std::jthread();
}

void COrientationWorker::Run(std::stop_token stop) {
    LowerThreadPriority();
    CTextOrientationDetector detector;
    if (m_templatePath.empty() || !detector.Initialize(m_templatePath)) {
        if (m_notices) m_notices(OrientationNotice{true, 0});
        return;
    }
    const PageFinder findPage = [](const cv::Mat& image) -> std::optional<cv::Mat> {
        return DeskewCrop(image, kDeskewMargin);
    };

    // After a turn: waiting for the owner, then for fresh frames.
    bool awaitingOwner = false;
    int freshFrames = 2;
    Clock::time_point turnedAt;

    Clock::time_point next = Clock::now() + m_options.cycle;
    while (SleepUntil(stop, next)) {
        // Looks missed while the last one overran are skipped, not made up.
        next += m_options.cycle;
        for (const Clock::time_point now = Clock::now(); next <= now;) next += m_options.cycle;

        if (awaitingOwner) {
            if (!m_applied.exchange(false) &&
                Clock::now() - turnedAt < m_options.acknowledgeTimeout) {
                continue;
            }
            awaitingOwner = false;
            freshFrames = 0;
        }
        // A frame that was being built while the owner turned the picture
        // may still show the old rotation; the second one published after
        // the turn cannot. Each wait is one cycle long at most, so a stop
        // is never held up by a slow preview.
        if (freshFrames < 2) {
            if (m_frames.WaitForNewFrames(1, m_options.cycle)) ++freshFrames;
            if (freshFrames < 2) continue;
        }

        const std::optional<cv::Mat> frame = m_frames.CurrentFrame();
        if (!frame) {
            if (m_notices) m_notices(OrientationNotice{true, 0});
            return;
        }
        if (frame->empty()) continue;
        cv::Mat reduced;
        try {
            reduced = m_options.scale < 1.0 ? ReduceBy(*frame, m_options.scale) : *frame;
        } catch (const cv::Exception&) {
            continue;
        }
        int angle = 0;
        if (!detector.DetectInFrame(reduced, findPage, angle)) continue;
        if (angle != 0) {
            m_applied.store(false);
            awaitingOwner = true;
            turnedAt = Clock::now();
        }
        if (m_notices) m_notices(OrientationNotice{false, angle});
    }
}

}  // namespace velmora
