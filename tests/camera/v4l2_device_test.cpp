/*
 * Tests that CV4l2Device reports a failed open as a null result with the errno logged, streams a
 * few frames when a real camera is attached, and that CSnapshotButton counts each snapshot key
 * press once from a stream of input_event records.
 */
#include "camera/v4l2_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "camera/snapshot_button.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "virtual_camera_fixture.h"

namespace velmora {
namespace {

// LogCapture collects log lines: exactly one per failed Open, the first with errno 2 (ENOENT) for
// the missing path, the second with ENOTTY from the capability ioctl on /dev/null.
TEST(V4l2Device, FailuresAreReturnValuesWithTheErrnoLogged) {
    test::LogCapture log;
    EXPECT_EQ(CV4l2Device::Open("/nonexistent/video0", ""), nullptr);
    // A node that is not a video device: the capability query fails.
    EXPECT_EQ(CV4l2Device::Open("/dev/null", ""), nullptr);
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("errno 2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("errno 25"), std::string::npos) << lines[1];  // ENOTTY
}

// Runs only where a camera is attached: formats, a short stream, controls.
TEST(V4l2Device, RealCameraWhenPresent) {
    // A default DeviceEnvironment, so the real sysfs and device nodes are searched.
    std::vector<VideoDeviceRecord> devices = EnumerateVideoDevices(DeviceEnvironment{});
    if (devices.empty()) GTEST_SKIP() << "no V4L2 camera on this machine";
    std::unique_ptr<CV4l2Device> device = CV4l2Device::Open(devices.front().node, "");
    if (!device)
        GTEST_SKIP() << devices.front().node << " cannot be opened (busy or no permission)";
    std::vector<StreamFormat> formats = device->Formats();
    ASSERT_FALSE(formats.empty());
    // A refused SetFormat still passes as long as the device reports a current format with a
    // width.
    ASSERT_TRUE(device->SetFormat(formats.back()) || device->CurrentFormat().width > 0);
    std::atomic<int> frames{0};
    ASSERT_TRUE(
        device->StartStreaming([&](const RawFrameView& view) { frames += view.size > 0; }, {}));
    EXPECT_TRUE(test::WaitUntil([&] { return frames.load() >= 3; }));
    device->StopStreaming();
}

// One key event followed by an EV_SYN, written in a single block; inside a void function ASSERT_EQ
// returns on failure.
void WriteKey(int fd, int code, int value) {
    input_event events[2] = {};
    events[0].type = EV_KEY;
    events[0].code = static_cast<uint16_t>(code);
    events[0].value = value;
    events[1].type = EV_SYN;
    ASSERT_EQ(::write(fd, events, sizeof events), static_cast<ssize_t>(sizeof events));
}

// The button reader parses input_event records from any descriptor, so a
// FIFO stands in for /dev/input/eventN.
TEST(SnapshotButton, OnePressIsOneCaptureRepeatsAndOtherKeysAreIgnored) {
    test::TempDir dir;
    const std::string fifo = (dir / "event0").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Non-blocking read-write open returns at once on a FIFO and keeps a writer present so the
    // reader does not see end of file.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // keeps the FIFO open for the reader
    ASSERT_GE(writer, 0);
    std::atomic<int> presses{0};
    CSnapshotButton button;
    ASSERT_TRUE(button.Start(fifo, [&] { ++presses; }));
    WriteKey(writer, KEY_CAMERA, 1);
    WriteKey(writer, KEY_CAMERA, 2);  // auto-repeat while held
    WriteKey(writer, KEY_CAMERA, 0);
    WriteKey(writer, KEY_ENTER, 1);
    WriteKey(writer, KEY_CAMERA, 1);
    // Only value 1 of KEY_CAMERA counts: press, repeat (2), release (0), KEY_ENTER, press gives
    // two.
    EXPECT_TRUE(test::WaitUntil([&] { return presses.load() == 2; }));
    button.Stop();
    // Written after Stop, so it must not be counted; the 50 ms sleep gives a stray callback time
    // to show.
    WriteKey(writer, KEY_CAMERA, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(presses.load(), 2);
    ::close(writer);
    // Start fails when the node cannot be opened.
    EXPECT_FALSE(button.Start((dir / "missing").string(), [] {}));
}

}  // namespace
}  // namespace velmora
