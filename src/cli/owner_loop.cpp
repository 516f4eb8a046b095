/*
 * Provides a task queue run on its owner's thread, plus the signal handling that lets SIGINT and
 * SIGTERM end its waits. Post appends under the mutex from any thread. RunPending takes one task
 * out under the lock and runs it after releasing the lock, so a task may Post again. The signal
 * handler only sets a lock-free atomic flag, which waits notice because they wake up at intervals.
 */
#include "cli/owner_loop.h"

#include <signal.h>

#include <algorithm>
#include <atomic>

namespace velmora::cli {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnInterrupt(int) { g_interrupted.store(true); }

// A signal cannot wake a condition variable safely, so a waiting loop looks
// at the flag this often.
constexpr std::chrono::milliseconds kSignalPoll{100};

struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

}  // namespace

InterruptGuard::InterruptGuard() {
    // Cleared so that a signal from an earlier guard's lifetime does not end this one's loops.
    g_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    g_interrupted.store(false);
}

bool InterruptGuard::Interrupted() { return g_interrupted.load(); }

void COwnerLoop::Post(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_ready.notify_one();
}

bool COwnerLoop::Quitting() const { return m_quit || InterruptGuard::Interrupted(); }

void COwnerLoop::RunPending(Clock::time_point until) {
    std::function<void()> task;
    {
        std::unique_lock lock(m_mutex);
        // The wait is capped at kSignalPoll, so an interrupt is seen within about 100 ms; a
        // timeout with no task returns empty-handed and the caller checks again.
        const Clock::time_point wakeUp = std::min(until, Clock::now() + kSignalPoll);
        if (!m_ready.wait_until(lock, wakeUp, [this] { return !m_tasks.empty(); })) return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    task();
}

void COwnerLoop::RunUntil(Clock::time_point deadline) {
    while (!Quitting() && Clock::now() < deadline) RunPending(deadline);
}

void COwnerLoop::Drain(const std::function<bool()>& more) {
    while (more()) RunPending(Clock::time_point::max());
}

}  // namespace velmora::cli
