#include "capture/capture_queue.h"

namespace velmora {

CCaptureQueue::CCaptureQueue(SystemSettings& live, Cameras cameras, ICapturePrompts& prompts,
                             ICaptureOutputs& outputs, Post post, Finished finished, Work work)
    : m_live(live),
      m_cameras(std::move(cameras)),
      m_prompts(prompts),
      m_outputs(outputs),
      m_post(std::move(post)),
      m_finished(std::move(finished)),
      m_work(std::move(work)) {}

CCaptureQueue::~CCaptureQueue() {
    *m_alive = false;
    if (m_worker.joinable()) m_worker.join();
}

void CCaptureQueue::Submit(CaptureKind kind) {
    m_waiting.push_back(kind);
    StartNext();
}

void CCaptureQueue::StartNext() {
    while (!m_running && !m_waiting.empty()) {
        const CaptureKind kind = m_waiting.front();
        m_waiting.pop_front();
        CaptureOutcome ended;
        std::optional<CaptureRequest> request =
            BeginCapture(kind, m_live, m_cameras(), m_prompts, &ended.end);
        if (!request) {
            if (m_finished) m_finished(kind, ended);
            continue;
        }
        m_running = true;
        auto shared = std::make_shared<CaptureRequest>(std::move(*request));
        // The worker sees only the request, the work function and the post
        // function; everything of the queue is touched back on the owner's
        // thread, and only while the queue is alive.
        m_worker = std::jthread([this, shared, work = m_work, post = m_post, alive = m_alive] {
            auto done = std::make_shared<CaptureWork>(work(*shared));
            post([this, shared, done, alive] {
                if (*alive) OnWorkDone(shared, std::move(*done));
            });
        });
    }
}

void CCaptureQueue::OnWorkDone(const std::shared_ptr<CaptureRequest>& request, CaptureWork work) {
    // The worker posted this as its last act; joining only waits for it to return.
    m_worker.join();
    const CaptureOutcome outcome =
        FinishCapture(m_live, *request, std::move(work), m_outputs, m_prompts);
    // Still running while the last step may show a message: a command given
    // meanwhile waits rather than starting inside it.
    m_running = false;
    if (m_finished) m_finished(request->kind, outcome);
    StartNext();
}

}  // namespace velmora
