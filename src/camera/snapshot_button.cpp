/*
 * Watches a camera's evdev node on a thread of its own and calls the pressed callback once for
 * each KEY_CAMERA press. Start opens the device and an eventfd, then launches ReadLoop, which
 * polls both with no timeout. Stop signals the thread's stop token, writes the eventfd so the
 * blocking poll returns, and joins before the descriptors are released.
 */
#include "camera/snapshot_button.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/log.h"

namespace velmora {

bool CSnapshotButton::Start(const std::string& eventDevice, std::function<void()> pressed) {
    // Stopping first means a second Start replaces the running reader instead of leaving a thread
    // on the old descriptors.
    Stop();
    CUniqueFd device(::open(eventDevice.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!device.IsValid()) {
        LogErrno("open " + eventDevice, errno);
        return false;
    }
    CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsValid()) {
        LogErrno("eventfd", errno);
        return false;
    }
    m_device = std::move(device);
    m_wake = std::move(wake);
    m_pressed = std::move(pressed);
    m_thread = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
    return true;
}

void CSnapshotButton::Stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        uint64_t one = 1;
        // Without this write the reader would stay in poll, which has no timeout, and join would
        // never return.
        [[maybe_unused]] ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
        m_thread.join();
    }
    m_device.Reset();
    m_wake.Reset();
}

void CSnapshotButton::ReadLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{m_device.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            LogErrno("poll snapshot button", errno);
            return;
        }
        // The eventfd is tested before the device, so a stop wins over events still waiting to be
        // read.
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // The camera was unplugged; its capture stream reports that.
            return;
        }
        input_event events[16];
        ssize_t got = ::read(m_device.Get(), events, sizeof events);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            LogErrno("read snapshot button", errno);
            return;
        }
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); ++i) {
            // A value of 1 is key down; evdev sends 0 for a release and 2 for autorepeat, so both
            // are skipped.
            if (events[i].type == EV_KEY && events[i].code == KEY_CAMERA && events[i].value == 1 &&
                m_pressed) {
                m_pressed();
            }
        }
    }
}

}  // namespace velmora
