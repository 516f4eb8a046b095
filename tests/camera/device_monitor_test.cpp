#include "camera/device_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "fake_sysfs.h"
#include "virtual_camera_fixture.h"

namespace velmora {
namespace {

// Collects what a monitor reports, from whichever thread.
struct CChangeLog {
    std::mutex mutex;  // guards changes
    std::vector<DeviceChange> changes;
    DeviceChangeSink Sink() {
        return [this](const DeviceChange& change) {
            std::lock_guard lock(mutex);
            changes.push_back(change);
        };
    }
    std::vector<DeviceChange> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(changes, {});
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return changes.size();
    }
};

class PollingMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_sysfs.AddUsbCamera("1-2", "3c4d", "a3e8", "Document Camera", 2, 3);
        m_environment = m_sysfs.Environment();
        m_environment.virtualCameras.push_back(m_virtual);
    }
    CPollingDeviceMonitor::Scan Scan() {
        return [this] { return EnumerateVideoDevices(m_environment); };
    }

    test::CFakeSysfs m_sysfs;
    VirtualCameraConfig m_virtual;
    DeviceEnvironment m_environment;
};

// Cameras plugged into sysfs and a virtual camera pulled out and put back
// are reported once each, as they happen; the first look reports nothing.
TEST_F(PollingMonitorTest, ReportsEachPlugAndUnplug) {
    CChangeLog log;
    CPollingDeviceMonitor monitor(Scan());
    ASSERT_TRUE(monitor.Start(log.Sink()));
    monitor.Stop();  // the thread is not needed: polls are driven below
    EXPECT_TRUE(log.Take().empty());

    m_sysfs.AddUsbCamera("1-3", "0c45", "6366", "USB Portrait", 4);
    monitor.PollOnce();
    std::vector<DeviceChange> changes = log.Take();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, DeviceChange::Kind::Added);
    EXPECT_NE(changes[0].id.find("vid_0c45&pid_6366"), std::string::npos) << changes[0].id;
    EXPECT_EQ(changes[0].node, (m_environment.devRoot / "video4").string());

    monitor.PollOnce();
    EXPECT_TRUE(log.Take().empty());

    std::filesystem::remove(m_sysfs.Root() / "sys" / "class" / "video4linux" / "video2");
    m_virtual.remote->Unplug();
    monitor.PollOnce();
    changes = log.Take();
    ASSERT_EQ(changes.size(), 2u);
    for (const DeviceChange& change : changes) EXPECT_EQ(change.kind, DeviceChange::Kind::Removed);
    const bool virtualGone =
        changes[0].id.rfind("virtual:", 0) == 0 || changes[1].id.rfind("virtual:", 0) == 0;
    EXPECT_TRUE(virtualGone);

    m_virtual.remote->PlugIn();
    monitor.PollOnce();
    changes = log.Take();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, DeviceChange::Kind::Added);
    EXPECT_EQ(changes[0].id.rfind("virtual:", 0), 0u);
}

// The monitor's own thread notices a change within its interval, and no
// report arrives once Stop has returned.
TEST_F(PollingMonitorTest, ThreadReportsUntilStopped) {
    CChangeLog log;
    CPollingDeviceMonitor monitor(Scan(), std::chrono::milliseconds(20));
    ASSERT_TRUE(monitor.Start(log.Sink()));
    m_virtual.remote->Unplug();
    ASSERT_TRUE(test::WaitUntil([&] { return log.Count() == 1; }));
    monitor.Stop();
    m_virtual.remote->PlugIn();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.Count(), 1u);
}

// The combined monitor starts and stops every part with the same sink.
TEST(CombinedMonitor, ForwardsToEveryPart) {
    struct CFakeMonitor : IDeviceMonitor {
        DeviceChangeSink sink;
        bool stopped = false;
        bool Start(DeviceChangeSink s) override {
            sink = std::move(s);
            return true;
        }
        void Stop() override { stopped = true; }
    };
    auto first = std::make_unique<CFakeMonitor>();
    auto second = std::make_unique<CFakeMonitor>();
    CFakeMonitor* a = first.get();
    CFakeMonitor* b = second.get();
    std::vector<std::unique_ptr<IDeviceMonitor>> parts;
    parts.push_back(std::move(first));
    parts.push_back(std::move(second));
    CCombinedDeviceMonitor combined(std::move(parts));
    CChangeLog log;
    ASSERT_TRUE(combined.Start(log.Sink()));
    a->sink({DeviceChange::Kind::Added, "x", "/dev/video9"});
    b->sink({DeviceChange::Kind::Removed, "y", ""});
    EXPECT_EQ(log.Count(), 2u);
    combined.Stop();
    EXPECT_TRUE(a->stopped && b->stopped);
}

// libudev's monitor opens and stops promptly (no udev daemon sends events
// on a machine without one, so only the life cycle is checked here).
TEST(UdevMonitor, StartsAndStops) {
    CChangeLog log;
    CUdevDeviceMonitor monitor;
    if (!monitor.Start(log.Sink())) GTEST_SKIP() << "no netlink socket for udev events here";
    const auto start = std::chrono::steady_clock::now();
    monitor.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace velmora
