/*
 * Checks how the emulated camera is found and described. This covers enumeration of its video
 * nodes and lookup by vendor id, product id and name. It also covers the profile's choice of the
 * station camera with its size and resolution, the raw V4L2 format list, and the capture device's
 * size rule over the YUYV sizes. The base fixture resets the emulated camera before every test, so
 * options passed to Reset stay within one test.
 */
#include <gtest/gtest.h>

#include "camera/camera_backend.h"
#include "camera/camera_startup.h"
#include "camera/capture_device.h"
#include "camera/device_discovery.h"
#include "camera/oem_profile.h"
#include "camera/v4l2_device.h"
#include "emulated_camera_fixture.h"
#include "output/system_settings.h"

namespace velmora {
namespace {

using EmulatedDiscovery = test::EmulatedCameraTest;

// UVC creates a capture node and a metadata node, yet enumeration returns a single record. Its
// path joins the bus port, the lower-case ids and the node.
TEST_F(EmulatedDiscovery, TheCameraIsFoundByItsIdsAndTheProfilePicksItsModel) {
    const std::vector<VideoDeviceRecord> devices = EnumerateVideoDevices();
    // The metadata node UVC adds beside the capture node is not a camera.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].devicePath, "usb:1-1#vid_3c4d&pid_1a2b#/dev/video0");
    EXPECT_EQ(devices[0].friendlyName, "USB Document Camera");
    EXPECT_EQ(devices[0].node, "/dev/video0");
    // Product id first, then vendor id; a product id the camera does not have counts zero.
    EXPECT_EQ(CountDevices("1A2B", "3C4D"), 1);
    EXPECT_EQ(CountDevices("A3E8", "3C4D"), 0);
    // Ids and name given in lower case still find the camera named in mixed case.
    ASSERT_TRUE(FindDeviceByNameAndId("3c4d", "1a2b", "usb document camera", 0));
    // The camera has no button of its own.
    EXPECT_EQ(FindSnapshotInputDevice(devices[0]), "");

    COemProfile profile;
    ASSERT_EQ(profile.LoadProfile(DefaultProfilePath()), 0);
    SystemSettings settings;
    // Starting from -1 makes it visible that selection wrote the model's size from the profile.
    settings.docCamWidth = -1;
    settings.docCamHeight = -1;
    ASSERT_EQ(SelectStationCameras(profile, settings), "");
    EXPECT_EQ(settings.docVid + "/" + settings.docPid, "3C4D/1A2B");
    EXPECT_EQ(settings.docCamWidth, 2592);
    EXPECT_EQ(settings.docCamHeight, 1944);
    EXPECT_EQ(settings.xDpi, 215);
}

TEST_F(EmulatedDiscovery, AnotherIdentityIsNotTakenForTheProfilesCamera) {
    // A different identity still enumerates as one node, but selection finds no camera of the
    // profile and returns its error text.
    ASSERT_TRUE(Reset("vid=046d,pid=0825,name=Webcam C270"));
    ASSERT_EQ(EnumerateVideoDevices().size(), 1u);
    COemProfile profile;
    ASSERT_EQ(profile.LoadProfile(DefaultProfilePath()), 0);
    SystemSettings settings;
    EXPECT_EQ(SelectStationCameras(profile, settings),
              "没有找到高拍仪设备，请检查高拍仪设备是否连接正确");
}

TEST_F(EmulatedDiscovery, TheDeviceOffersItsFormatsInTheCamerasOwnOrder) {
    std::unique_ptr<CV4l2Device> device = CV4l2Device::Open("/dev/video0", "");
    ASSERT_TRUE(device);
    const std::vector<StreamFormat> formats = device->Formats();
    // Ten formats: five MJPEG sizes, then the same five in YUYV, each run from largest to
    // smallest.
    ASSERT_EQ(formats.size(), 10u);
    EXPECT_EQ(formats[0], (StreamFormat{PixelFormat::Mjpg, 2592, 1944}));
    EXPECT_EQ(formats[4], (StreamFormat{PixelFormat::Mjpg, 640, 480}));
    EXPECT_EQ(formats[5], (StreamFormat{PixelFormat::Yuyv, 2592, 1944}));
    EXPECT_EQ(formats[9], (StreamFormat{PixelFormat::Yuyv, 640, 480}));
    // A fresh camera starts in its default format, the first one.
    EXPECT_EQ(device->CurrentFormat(), formats[0]);
    // The metadata node opens but captures no pictures.
    EXPECT_FALSE(CV4l2Device::Open("/dev/video1", ""));
}

// What VIDIOC_S_FMT does with a size the camera lacks: uvcvideo moves to
// the nearest size, a careless camera keeps what it had; either way the
// device reports the format it really streams.
TEST_F(EmulatedDiscovery, ASizeTheCameraLacksIsReportedAsTheSizeItStreams) {
    struct Case {
        const char* options;
        StreamFormat after;
    };
    for (const Case& c : {Case{"", {PixelFormat::Yuyv, 2592, 1944}},
                          Case{"ignore-size", {PixelFormat::Yuyv, 640, 480}}}) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(Reset(c.options));
        std::unique_ptr<CV4l2Device> device = CV4l2Device::Open("/dev/video0", "");
        ASSERT_TRUE(device);
        // Setting 640x480 first gives the careless camera a known format to keep.
        ASSERT_TRUE(device->SetFormat({PixelFormat::Yuyv, 640, 480}));
        // SetFormat reports false because the size streamed is not the size asked for.
        EXPECT_FALSE(device->SetFormat({PixelFormat::Yuyv, 3742, 2806}));
        EXPECT_EQ(device->CurrentFormat(), c.after);
    }
}

TEST_F(EmulatedDiscovery, TheSizeRuleRunsOverTheYuyvSizes) {
    struct Case {
        int width, height;
        cv::Size chosen;
    };
    CCaptureDevice camera;
    // Larger than every size gives the largest and smaller gives the smallest. An exact size is
    // kept, and 1280x720 becomes 1280x960, the listed size of that width.
    for (const Case& c : {Case{3742, 2806, {2592, 1944}}, Case{1280, 720, {1280, 960}},
                          Case{2048, 1536, {2048, 1536}}, Case{320, 240, {640, 480}}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        camera.SetSize(c.width, c.height);
        // The same device is rebuilt for each size, so BuildGraph may be called again on a built
        // device.
        ASSERT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kOk);
        EXPECT_EQ(camera.GetSize(), c.chosen);
    }
    int count = 0;
    ASSERT_EQ(camera.GetFormatCount(0, "3C4D", "1A2B", count), FormatStatus::kOk);
    // Five entries, as many as the YUYV sizes in the raw list; entry 2 of them is 1600x1200.
    EXPECT_EQ(count, 5);
    int width = 0, height = 0;
    ASSERT_EQ(camera.GetFormatSize(2, 0, "3C4D", "1A2B", width, height), FormatStatus::kOk);
    EXPECT_EQ(cv::Size(width, height), cv::Size(1600, 1200));
}

}  // namespace
}  // namespace velmora
