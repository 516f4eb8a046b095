#pragma once

#include <functional>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace velmora {

// Reads a camera's input device (evdev) and reports every press of its
// snapshot button (KEY_CAMERA going down). Repeats and releases are ignored,
// so one press gives one capture.
class CSnapshotButton {
public:
    CSnapshotButton() = default;
    ~CSnapshotButton() { Stop(); }
    CSnapshotButton(const CSnapshotButton&) = delete;
    CSnapshotButton& operator=(const CSnapshotButton&) = delete;

    // Opens the event device and starts the reader thread; false (errno
    // logged) when the device cannot be opened.
    bool Start(const std::string& eventDevice, std::function<void()> pressed);
    // Wakes and joins the reader thread.
    void Stop();

private:
    void ReadLoop(std::stop_token stop);

    CUniqueFd m_device;
    CUniqueFd m_wake;  // eventfd that interrupts poll() on Stop
    std::function<void()> m_pressed;
    std::jthread m_thread;
};

}  // namespace velmora
