#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/device_discovery.h"

namespace velmora {

// A camera came or went.
struct DeviceChange {
    enum class Kind { Added, Removed };
    Kind kind = Kind::Added;
    // What identifies the device: the enumeration's device path for polled
    // devices (virtual cameras included), the sysfs path for udev's events.
    std::string id;
    // /dev/videoN when known; "" for virtual cameras.
    std::string node;
};

// Called on the monitor's own thread; must not block for long.
using DeviceChangeSink = std::function<void(const DeviceChange& change)>;

// Watches for cameras being plugged in and pulled out. The desktop window
// takes one through this interface, so tests hand it a monitor of their own.
class IDeviceMonitor {
public:
    virtual ~IDeviceMonitor() = default;
    // Starts delivering changes; false when nothing can be watched.
    virtual bool Start(DeviceChangeSink sink) = 0;
    // Stops and joins: the sink is not called after this returns.
    virtual void Stop() = 0;
};

// Compares the device list at an interval and reports the difference. The
// fall-back where no udev daemon runs (sysfs itself sends no notifications),
// and how virtual cameras, which udev does not know, are watched.
class CPollingDeviceMonitor : public IDeviceMonitor {
public:
    using Scan = std::function<std::vector<VideoDeviceRecord>()>;

    explicit CPollingDeviceMonitor(Scan scan,
                                   std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~CPollingDeviceMonitor() override;

    bool Start(DeviceChangeSink sink) override;
    void Stop() override;

    // One comparison with the previous list, reported to the sink; the first
    // one only takes the list. The thread runs it at each interval.
    void PollOnce();

private:
    Scan m_scan;
    std::chrono::milliseconds m_interval;
    DeviceChangeSink m_sink;
    // Guards m_known between PollOnce callers (the thread, or a test).
    std::mutex m_knownMutex;
    std::set<std::pair<std::string, std::string>> m_known;  // (id, node)
    bool m_baseline = false;
    // Guards m_wake, which ends the wait early on Stop.
    std::mutex m_waitMutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread;
};

// udev's announcements of video4linux devices, which arrive once the udev
// daemon has set the device node up (so a new camera can be opened at once).
class CUdevDeviceMonitor : public IDeviceMonitor {
public:
    CUdevDeviceMonitor();
    ~CUdevDeviceMonitor() override;

    bool Start(DeviceChangeSink sink) override;
    void Stop() override;

private:
    struct State;
    void Run(std::stop_token stop);

    std::unique_ptr<State> m_state;
    DeviceChangeSink m_sink;
    std::jthread m_thread;
};

// Several monitors as one (udev for real cameras, polling for virtual ones).
class CCombinedDeviceMonitor : public IDeviceMonitor {
public:
    explicit CCombinedDeviceMonitor(std::vector<std::unique_ptr<IDeviceMonitor>> monitors);
    ~CCombinedDeviceMonitor() override;
    bool Start(DeviceChangeSink sink) override;
    void Stop() override;

private:
    std::vector<std::unique_ptr<IDeviceMonitor>> m_monitors;
};

// True when a udev daemon runs (its control socket is there); without one
// a udev monitor receives nothing.
bool UdevDaemonRunning();

// The monitor the program uses: udev's announcements where a udev daemon
// runs and sysfs polling otherwise, with the virtual cameras of the process's
// device environment polled in both cases.
std::unique_ptr<IDeviceMonitor> CreateDeviceMonitor();

}  // namespace velmora
