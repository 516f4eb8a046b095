/*
 * Checks camera discovery against a fake sysfs tree that CFakeSysfs builds fresh for each test. A
 * table drives MatchDevicePath on its own. The DiscoveryTest fixture then plugs in two identical
 * document cameras, one other USB camera and a platform camera. Each test reads that one
 * DeviceEnvironment through EnumerateVideoDevices, CountDevices, the Find functions and
 * FindSnapshotInputDevice. The expectations fix ordering by node number, the skipping of metadata
 * nodes, case rules for ids and names, and how virtual cameras join and leave; a last test points
 * discovery at a sysfs root that does not exist.
 */
#include "camera/device_discovery.h"

#include <gtest/gtest.h>

#include "fake_sysfs.h"

namespace velmora {
namespace {

// A row matches only when the path carries vid_ and pid_ parts equal to the asked ids, with case
// ignored on both sides. An empty id, a path with no USB section, or a cut-short vid must all give
// false.
TEST(MatchDevicePath, RulesForVidAndPid) {
    struct Case {
        std::string path;
        std::string vid;
        std::string pid;
        bool match;
    } cases[] = {
        {"usb:1-1#vid_3c4d&pid_a3e8#/dev/video0", "3C4D", "A3E8", true},
        {"USB:1-1#VID_3C4D&PID_A3E8#/dev/video0", "3c4d", "a3e8", true},
        {"usb:1-1#vid_3c4d&pid_a3e8#/dev/video0", "3c4d", "a3e9", false},
        {"usb:1-1#vid_3c4d&pid_a3e8#/dev/video0", "1772", "a3e8", false},
        {"usb:1-1#vid_3c4d&pid_a3e8#/dev/video0", "", "a3e8", false},
        {"usb:1-1#vid_3c4d&pid_a3e8#/dev/video0", "3c4d", "", false},
        {"platform:/dev/video0", "3c4d", "a3e8", false},
        {"vid_3c4d", "3c4d", "a3e8", false},
        {"pid_a3e8&vid_3c", "3c4d", "a3e8", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchDevicePath(c.path, c.vid, c.pid), c.match)
            << c.path << " " << c.vid << "/" << c.pid;
    }
}

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Node 2 is the capture node, 3 the metadata node and 5 the button's input event, which
        // the snapshot test looks up later.
        m_sysfs.AddUsbCamera("1-2", "3c4d", "a3e8", "Document Camera", 2, 3, 5);
        m_sysfs.AddUsbCamera("1-1", "0c45", "6366", "USB Portrait", 0, 1);
        // Same ids on another port with node 10, so FindDevice indices 0 and 1 and numeric node
        // ordering can be told apart.
        m_sysfs.AddUsbCamera("1-3", "3c4d", "a3e8", "Document Camera", 10);
        // Node 4 has no USB parent, so its devicePath is expected as "platform:" plus the node
        // path rather than carrying ids.
        m_sysfs.AddPlatformCamera("csi camera", 4);
    }
    test::CFakeSysfs m_sysfs;
};

// Expected order is video0, video2, video4, video10: by node number, not by port or by when the
// camera was added.
TEST_F(DiscoveryTest, EnumeratesCaptureNodesInNodeOrderWithTheirUsbIds) {
    std::vector<VideoDeviceRecord> devices = EnumerateVideoDevices(m_sysfs.Environment());
    ASSERT_EQ(devices.size(), 4u);  // metadata nodes 1 and 3 are left out
    EXPECT_EQ(devices[0].friendlyName, "USB Portrait");
    EXPECT_EQ(devices[0].node, (m_sysfs.Root() / "dev" / "video0").string());
    EXPECT_TRUE(MatchDevicePath(devices[0].devicePath, "0C45", "6366")) << devices[0].devicePath;
    EXPECT_EQ(devices[1].friendlyName, "Document Camera");
    EXPECT_TRUE(MatchDevicePath(devices[1].devicePath, "3C4D", "A3E8"));
    EXPECT_EQ(devices[2].devicePath, "platform:" + (m_sysfs.Root() / "dev" / "video4").string());
    // video10 sorts after video4: numeric, not text order.
    EXPECT_EQ(devices[3].node, (m_sysfs.Root() / "dev" / "video10").string());
}

TEST_F(DiscoveryTest, CountsAndFindsIdenticalCamerasInEnumerationOrder) {
    const DeviceEnvironment environment = m_sysfs.Environment();
    // CountDevices takes the pid before the vid; 2 counts both document cameras, and an empty id
    // gives -1, not 0.
    EXPECT_EQ(CountDevices("A3E8", "3C4D", environment), 2);
    EXPECT_EQ(CountDevices("6366", "0c45", environment), 1);
    EXPECT_EQ(CountDevices("1012", "1772", environment), 0);
    EXPECT_EQ(CountDevices("", "3C4D", environment), -1);
    EXPECT_EQ(CountDevices("A3E8", "", environment), -1);

    // The index picks among matches in enumeration order: 0 is video2 on port 1-2, 1 is video10,
    // and 2 is past the last match.
    std::optional<VideoDeviceRecord> first = FindDevice("3C4D", "A3E8", 0, environment);
    std::optional<VideoDeviceRecord> second = FindDevice("3C4D", "A3E8", 1, environment);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->node, (m_sysfs.Root() / "dev" / "video2").string());
    EXPECT_EQ(second->node, (m_sysfs.Root() / "dev" / "video10").string());
    EXPECT_FALSE(FindDevice("3C4D", "A3E8", 2, environment));
}

TEST_F(DiscoveryTest, FindsByNameAndByNameWithIds) {
    const DeviceEnvironment environment = m_sysfs.Environment();
    std::optional<VideoDeviceRecord> byName = FindDeviceByName("USB Portrait", environment);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->node, (m_sysfs.Root() / "dev" / "video0").string());
    EXPECT_FALSE(FindDeviceByName("usb portrait", environment));  // exact name only

    // Here the name comparison ignores case, unlike FindDeviceByName, and index 1 counts only
    // devices that match both ids and name.
    std::optional<VideoDeviceRecord> both =
        FindDeviceByNameAndId("3c4d", "a3e8", "DOCUMENT CAMERA", 1, environment);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->node, (m_sysfs.Root() / "dev" / "video10").string());
    EXPECT_FALSE(FindDeviceByNameAndId("3c4d", "a3e8", "USB Portrait", 0, environment));
}

TEST_F(DiscoveryTest, FindsTheSnapshotButtonUnderTheSameInterface) {
    const DeviceEnvironment environment = m_sysfs.Environment();
    std::optional<VideoDeviceRecord> document = FindDevice("3C4D", "A3E8", 0, environment);
    ASSERT_TRUE(document);
    // event5 sits under the same interface directory as video2; the portrait camera was added with
    // no input event, so an empty string is expected.
    EXPECT_EQ(FindSnapshotInputDevice(*document, environment),
              (m_sysfs.Root() / "dev" / "input" / "event5").string());
    std::optional<VideoDeviceRecord> portrait = FindDevice("0C45", "6366", 0, environment);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(FindSnapshotInputDevice(*portrait, environment), "");
}

TEST_F(DiscoveryTest, VirtualCamerasJoinTheEnumerationAndLeaveWhenUnplugged) {
    DeviceEnvironment environment = m_sysfs.Environment();
    VirtualCameraConfig config;
    config.vid = "3C4D";
    config.pid = "A3E8";
    // The virtual camera carries the document camera's ids, so it is counted with them and sorts
    // last.
    environment.virtualCameras.push_back(config);
    std::vector<VideoDeviceRecord> devices = EnumerateVideoDevices(environment);
    ASSERT_EQ(devices.size(), 5u);
    EXPECT_EQ(devices.back().kind, DeviceKind::Virtual);
    EXPECT_EQ(devices.back().friendlyName, "Velmora Virtual Camera");
    EXPECT_EQ(CountDevices("A3E8", "3C4D", environment), 3);
    // It comes after the real cameras of the same pair.
    EXPECT_EQ(FindDevice("3C4D", "A3E8", 2, environment)->kind, DeviceKind::Virtual);
    // Unplugging through config's remote drops the count back to the two real cameras.
    config.remote->Unplug();
    EXPECT_EQ(CountDevices("A3E8", "3C4D", environment), 2);
}

// The sysfs root never existed: the list is empty, and the count is 0 rather than -1 because both
// ids are given.
TEST(Discovery, MissingOrEmptyTreeHasNoDevices) {
    test::TempDir dir;
    DeviceEnvironment environment;
    environment.sysfsRoot = dir / "nothing";
    EXPECT_TRUE(EnumerateVideoDevices(environment).empty());
    EXPECT_EQ(CountDevices("A3E8", "3C4D", environment), 0);
    EXPECT_FALSE(FindDeviceByName("anything", environment));
}

}  // namespace
}  // namespace velmora
