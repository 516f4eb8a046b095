#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "capture/capture_commands.h"

namespace velmora {

// Runs capture commands one after another with the owner's thread kept free:
// the first and last step (names, prompts, merge, document, recent captures)
// on the owner's thread, the processing and the files on a worker thread.
// A command given while another runs waits its turn; none is lost. Every
// method is called on the owner's thread.
class CCaptureQueue {
public:
    // Hands a function to the owner's thread to run there later (the window:
    // a queued call; the command line or a test: a queue it drains).
    using Post = std::function<void(std::function<void()> task)>;
    // Called on the owner's thread when a command has ended, also when it
    // did nothing (no camera, cancelled name: empty outcome).
    using Finished = std::function<void(CaptureKind kind, const CaptureOutcome& outcome)>;
    // The cameras as they are when a command starts (the operator may switch).
    using Cameras = std::function<CameraSet()>;
    // The worker's step; DoCaptureWork unless a test watches it.
    using Work = std::function<CaptureWork(const CaptureRequest& request)>;

    CCaptureQueue(SystemSettings& live, Cameras cameras, ICapturePrompts& prompts,
                  ICaptureOutputs& outputs, Post post, Finished finished,
                  Work work = DoCaptureWork);
    // Waits for a running work; commands still waiting are dropped, and a
    // finished work whose last step has not run yet keeps no file for a copy.
    ~CCaptureQueue();
    CCaptureQueue(const CCaptureQueue&) = delete;
    CCaptureQueue& operator=(const CCaptureQueue&) = delete;

    void Submit(CaptureKind kind);

    // A command is being worked on (its last step not yet run).
    bool Busy() const { return m_running; }
    // Commands waiting behind it.
    size_t Waiting() const { return m_waiting.size(); }

private:
    void StartNext();
    void OnWorkDone(const std::shared_ptr<CaptureRequest>& request, CaptureWork work);

    SystemSettings& m_live;
    Cameras m_cameras;
    ICapturePrompts& m_prompts;
    ICaptureOutputs& m_outputs;
    Post m_post;
    Finished m_finished;
    Work m_work;

    std::deque<CaptureKind> m_waiting;
    bool m_running = false;
    // Read and cleared on the owner's thread only: a posted last step that
    // arrives after the queue is gone does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::jthread m_worker;
};

}  // namespace velmora
