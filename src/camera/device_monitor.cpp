/*
 * Three camera monitors share the IDeviceMonitor shape: one diffs successive scans of (device
 * path, node) pairs, one turns udev's video4linux "add" and "remove" announcements into changes,
 * and one starts several monitors with the same sink. The polling and udev monitors each own one
 * jthread, and Stop requests the stop, wakes that thread and joins it. This join is why the sink
 * is not called once Stop returns. CreateDeviceMonitor polls everything when no udev daemon runs.
 * Otherwise it lets udev watch the V4L2 devices and polls only the virtual cameras, so the two
 * sources watch separate sets.
 */
#include "camera/device_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/unique_fd.h"

namespace velmora {

namespace {

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

// Maps a null C string to "", so building a std::string never sees null and an absent action
// simply matches neither "add" nor "remove".
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

// ---------------------------------------------------------------- polling

CPollingDeviceMonitor::CPollingDeviceMonitor(Scan scan, std::chrono::milliseconds interval)
    : m_scan(std::move(scan)), m_interval(interval) {}

CPollingDeviceMonitor::~CPollingDeviceMonitor() { Stop(); }

// A second Start while running is refused, as is a monitor with no scan function. The first
// PollOnce runs here, before the thread exists, so devices already present are taken as the
// baseline and never reported as added.
bool CPollingDeviceMonitor::Start(DeviceChangeSink sink) {
    if (m_thread.joinable() || !m_scan) return false;
    m_sink = std::move(sink);
    PollOnce();  // the list as it is now is no change
    m_thread = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            {
                std::unique_lock lock(m_waitMutex);
                // The stop_token overload returns early when a stop is requested. The always-false
                // predicate means spurious wakeups keep waiting, so a scan happens only after a
                // full interval or on a stop.
                m_wake.wait_for(lock, stop, m_interval, [] { return false; });
            }
            // Checked again after the wait, so a Stop that arrives during the wait never triggers
            // one more scan and sink call.
            if (stop.stop_requested()) return;
            PollOnce();
        }
    });
    return true;
}

// The join waits for a PollOnce already under way to finish delivering, so no sink call can follow
// this return.
void CPollingDeviceMonitor::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

// The monitor reports each pair that left the set as Removed before each new pair as Added. A
// device keeps its identity only with the same path and node, so A moving from /dev/video0 to
// /dev/video1 yields Removed(A, /dev/video0) and then Added(A, /dev/video1).
void CPollingDeviceMonitor::PollOnce() {
    std::set<std::pair<std::string, std::string>> now;
    for (const VideoDeviceRecord& device : m_scan()) now.emplace(device.devicePath, device.node);
    std::vector<DeviceChange> changes;
    {
        std::lock_guard lock(m_knownMutex);
        if (m_baseline) {
            for (const auto& [id, node] : m_known) {
                if (!now.count({id, node}))
                    changes.push_back({DeviceChange::Kind::Removed, id, node});
            }
            for (const auto& [id, node] : now) {
                if (!m_known.count({id, node}))
                    changes.push_back({DeviceChange::Kind::Added, id, node});
            }
        }
        m_known = std::move(now);
        m_baseline = true;
    }
    // The sink runs after the mutex is released, so a slow sink never blocks another PollOnce
    // caller from taking the list.
    if (!m_sink) return;
    for (const DeviceChange& change : changes) m_sink(change);
}

// ---------------------------------------------------------------- udev

struct CUdevDeviceMonitor::State {
    std::unique_ptr<udev, UdevDeleter> context;
    std::unique_ptr<udev_monitor, UdevDeleter> monitor;
    CUniqueFd stopEvent;  // written by Stop to wake the thread
};

CUdevDeviceMonitor::CUdevDeviceMonitor() = default;

CUdevDeviceMonitor::~CUdevDeviceMonitor() { Stop(); }

// State is built completely before it is moved into m_state. On any failure its unique_ptrs free
// what exists, Start returns false and the monitor stays unstarted.
bool CUdevDeviceMonitor::Start(DeviceChangeSink sink) {
    if (m_thread.joinable()) return false;
    auto state = std::make_unique<State>();
    state->context.reset(udev_new());
    if (!state->context) {
        LogDiagnostic("device monitor: udev_new failed");
        return false;
    }
    state->monitor.reset(udev_monitor_new_from_netlink(state->context.get(), "udev"));
    if (!state->monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(state->monitor.get(), "video4linux",
                                                        nullptr) < 0 ||
        udev_monitor_enable_receiving(state->monitor.get()) < 0) {
        LogDiagnostic("device monitor: cannot receive udev's video4linux events");
        return false;
    }
    // Stop writes to this descriptor, and poll then sees it readable; that is the only way to wake
    // the infinite poll in Run.
    state->stopEvent = CUniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state->stopEvent.IsValid()) {
        LogErrno("device monitor: eventfd", errno);
        return false;
    }
    m_state = std::move(state);
    m_sink = std::move(sink);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return true;
}

// The stop is requested before the write, so the loop's checks see it once poll returns. Resetting
// m_state after the join lets a later Start build a fresh udev context.
void CUdevDeviceMonitor::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_state->stopEvent.Get(), &one, sizeof(one));
    m_thread.join();
    m_state.reset();
}

void CUdevDeviceMonitor::Run(std::stop_token stop) {
    const int monitorFd = udev_monitor_get_fd(m_state->monitor.get());
    while (!stop.stop_requested()) {
        pollfd entries[2] = {{monitorFd, POLLIN, 0}, {m_state->stopEvent.Get(), POLLIN, 0}};
        // EINTR is retried. Any other poll error ends the thread after logging, and from then on
        // no changes arrive, though Stop still joins normally.
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            LogErrno("device monitor: poll", errno);
            return;
        }
        // A pending stop wins over a device event that is ready at the same time.
        if (entries[1].revents != 0 || stop.stop_requested()) return;
        if ((entries[0].revents & POLLIN) == 0) continue;
        std::unique_ptr<udev_device, UdevDeleter> device(
            udev_monitor_receive_device(m_state->monitor.get()));
        if (!device) continue;
        const std::string action = Text(udev_device_get_action(device.get()));
        DeviceChange change;
        if (action == "add") {
            change.kind = DeviceChange::Kind::Added;
        } else if (action == "remove") {
            change.kind = DeviceChange::Kind::Removed;
        } else {
            continue;  // "change", "bind" and the like: the camera is still there
        }
        change.id = Text(udev_device_get_syspath(device.get()));
        change.node = Text(udev_device_get_devnode(device.get()));
        if (m_sink) m_sink(change);
    }
}

// ---------------------------------------------------------------- combined

CCombinedDeviceMonitor::CCombinedDeviceMonitor(
    std::vector<std::unique_ptr<IDeviceMonitor>> monitors)
    : m_monitors(std::move(monitors)) {}

CCombinedDeviceMonitor::~CCombinedDeviceMonitor() { Stop(); }

// Each child gets its own copy of the sink, and the result is true when at least one child
// started. With udev plus polling, the sink can be called from two threads.
bool CCombinedDeviceMonitor::Start(DeviceChangeSink sink) {
    bool any = false;
    for (auto& monitor : m_monitors) any |= monitor->Start(sink);
    return any;
}

void CCombinedDeviceMonitor::Stop() {
    for (auto& monitor : m_monitors) monitor->Stop();
}

// ---------------------------------------------------------------- choice

bool UdevDaemonRunning() { return ::access("/run/udev/control", F_OK) == 0; }

// Both scan lambdas read CurrentDeviceEnvironment on every scan, so a virtual camera added to the
// environment later shows up on the next poll.
std::unique_ptr<IDeviceMonitor> CreateDeviceMonitor() {
    if (!UdevDaemonRunning()) {
        // sysfs and the virtual cameras in one list, as the window counts them.
        return std::make_unique<CPollingDeviceMonitor>(
            [] { return EnumerateVideoDevices(CurrentDeviceEnvironment()); });
    }
    std::vector<std::unique_ptr<IDeviceMonitor>> monitors;
    monitors.push_back(std::make_unique<CUdevDeviceMonitor>());
    monitors.push_back(std::make_unique<CPollingDeviceMonitor>([] {
        std::vector<VideoDeviceRecord> devices = EnumerateVideoDevices(CurrentDeviceEnvironment());
        std::erase_if(devices, [](const VideoDeviceRecord& device) {
            return device.kind != DeviceKind::Virtual;
        });
        return devices;
    }));
    return std::make_unique<CCombinedDeviceMonitor>(std::move(monitors));
}

}  // namespace velmora
