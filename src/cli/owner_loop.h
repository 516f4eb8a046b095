#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace velmora::cli {

// The command line's stand-in for a window's event queue: workers post
// tasks from their threads, and the command's own thread runs them in
// order between its timed steps. Ctrl-C or a termination signal ends the
// waiting as Quit does, while an InterruptGuard is alive.
class COwnerLoop {
public:
    using Clock = std::chrono::steady_clock;

    // Any thread.
    void Post(std::function<void()> task);
    // Runs posted tasks until `deadline` has passed or Quit was called.
    void RunUntil(Clock::time_point deadline);
    // Runs posted tasks while `more` holds (checked before each), also
    // after Quit: work already under way is finished.
    void Drain(const std::function<bool()>& more);
    // Owner's thread: the waiting ends after the current task.
    void Quit() { m_quit = true; }
    // Quit was called, or the process was asked to stop.
    bool Quitting() const;

private:
    // Runs the tasks that are there, or waits for one up to `until`.
    void RunPending(Clock::time_point until);

    bool m_quit = false;
    std::mutex m_mutex;  // guards m_tasks
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
};

// While alive, SIGINT and SIGTERM ask every COwnerLoop to quit instead of
// ending the process, so a command stopped by the operator still finishes
// its captures and stores its settings. The old handlers come back after.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool Interrupted();
};

}  // namespace velmora::cli
