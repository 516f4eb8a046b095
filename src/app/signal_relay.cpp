/*
 * Turns process signals into Qt signals. The handler writes each signal's number as one byte into
 * a nonblocking pipe. A socket notifier on the read end calls OnReadable from the event loop, and
 * OnReadable turns each byte into a snapshot or termination signal. The handler finds the pipe
 * only through a global descriptor, which is set before the handlers go in and cleared on
 * destruction.
 */
#include "app/signal_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include <QSocketNotifier>

#include "base/log.h"

namespace velmora {

namespace {

// The write end for the handler; -1 while no relay exists.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler needs a lock-free descriptor");

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};

void OnSignal(int number) {
    // write can change errno, and the interrupted code may be reading it, so errno is restored
    // before returning.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe drops the byte: enough signals are already pending.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

CSignalRelay::CSignalRelay(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogErrno("signal relay pipe", errno);
        return;
    }
    m_read = CUniqueFd(fds[0]);
    m_write = CUniqueFd(fds[1]);
    // The descriptor is published before any handler is installed, so a signal arriving right
    // after installation finds the pipe.
    g_writeEnd.store(m_write.Get());
    m_notifier = new QSocketNotifier(m_read.Get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSignalRelay::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (int number : kSignals) {
        // One failed installation clears the flag, but the handlers already installed stay in
        // place.
        if (::sigaction(number, &action, nullptr) != 0) m_installed = false;
    }
}

CSignalRelay::~CSignalRelay() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    g_writeEnd.store(-1);
}

void CSignalRelay::OnReadable() {
    unsigned char bytes[64];
    // A failed read returns -1, so the loop does not run.
    const ssize_t count = ::read(m_read.Get(), bytes, sizeof(bytes));
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] == SIGUSR1) {
            emit snapshotRequested();
        } else {
            emit terminationRequested(bytes[i]);
        }
    }
}

}  // namespace velmora
