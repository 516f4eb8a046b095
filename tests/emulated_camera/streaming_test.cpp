#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "camera/camera_startup.h"
#include "camera/capture_device.h"
#include "camera/device_discovery.h"
#include "camera/oem_profile.h"
#include "camera/v4l2_device.h"
#include "emulated_camera_fixture.h"
#include "output/system_settings.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using EmulatedStreaming = test::EmulatedCameraTest;

// Counts what the camera tells its owner.
struct EventCounter {
    std::atomic<int> lost{0};
    std::atomic<int> frames{0};
    CameraEventSink Sink() {
        return [this](CameraEvent event) {
            if (event == CameraEvent::DeviceLost) ++lost;
            if (event == CameraEvent::NewFrame) ++frames;
        };
    }
};

TEST_F(EmulatedStreaming, FramesArriveAsTheSceneAndASizeChangeRestartsTheStream) {
    CCaptureDevice camera;
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kOk);
    // At 640 x 480 YUYV runs as fast as MJPEG: the raw stream is taken.
    EXPECT_EQ(camera.CurrentStreamFormat(), (StreamFormat{PixelFormat::Yuyv, 640, 480}));
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(3, test::kPatienceMs));
    cv::Mat frame = camera.GetCurrentFrame();
    ASSERT_EQ(frame.size(), cv::Size(640, 480));
    // YUYV turned back into BGR is the scene within chroma rounding.
    EXPECT_LT(DistanceFromScene(frame), 4.0);

    // The settings dialog's new size: the running stream is rebuilt.
    ASSERT_EQ(camera.SetSize(1280, 960), BuildStatus::kOk);
    EXPECT_TRUE(camera.IsRunning());
    EXPECT_EQ(camera.GetSize(), cv::Size(1280, 960));
    // The bus carries 8 fps of YUYV at this size and 15 of MJPEG.
    EXPECT_EQ(camera.CurrentStreamFormat(), (StreamFormat{PixelFormat::Mjpg, 1280, 960}));
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));
    frame = camera.GetCurrentFrame();
    ASSERT_EQ(frame.size(), cv::Size(1280, 960));
    EXPECT_LT(DistanceFromScene(frame), 5.0);
    camera.Teardown();
}

// The preview of a full-size MJPEG stream is decoded at the viewer's scale;
// the frame capture takes is decoded whole when it is read.
TEST_F(EmulatedStreaming, APreviewOfTheViewersSizeAndTheWholeFrameForCapture) {
    CCaptureDevice camera;
    camera.SetSize(2592, 1944);
    camera.SetDisplaySize({640, 480});
    camera.SetOverlay(true, false);
    ASSERT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_EQ(camera.CurrentStreamFormat(), (StreamFormat{PixelFormat::Mjpg, 2592, 1944}));
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));
    EXPECT_EQ(camera.DisplayReduction(), 4);
    const cv::Mat display = camera.GetDisplayImage();
    EXPECT_EQ(display.size(), cv::Size(648, 486));
    const cv::Mat frame = camera.GetCurrentFrame();
    ASSERT_EQ(frame.size(), cv::Size(2592, 1944));
    EXPECT_LT(DistanceFromScene(frame), 5.0);
    // The outline is given in the frame's pixels.
    const std::vector<cv::RotatedRect> outline = camera.GetOutline();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_GT(outline[0].size.width, 648.0f);
    camera.Teardown();
}

TEST_F(EmulatedStreaming, AnMjpegOnlyCameraStreamsItsTornFramesAreSkipped) {
    // Every third frame is cut short on the wire; its Huffman tables are
    // left out, as most cameras do.
    ASSERT_TRUE(Reset("mjpeg-only,torn-every=3"));
    test::LogCapture log;
    CCaptureDevice camera;
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kOk);
    int count = -1;
    ASSERT_EQ(camera.GetFormatCount(0, "3C4D", "1A2B", count), FormatStatus::kOk);
    EXPECT_EQ(count, 0);  // no YUYV size: the MJPEG sizes take the rule's place
    EXPECT_EQ(camera.GetSize(), cv::Size(640, 480));
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(6, test::kPatienceMs));
    const cv::Mat frame = camera.GetCurrentFrame();
    ASSERT_EQ(frame.size(), cv::Size(640, 480));
    EXPECT_LT(DistanceFromScene(frame), 5.0);
    EXPECT_GE(FramesDelivered(), 6);
    camera.Teardown();
}

TEST_F(EmulatedStreaming, UnplugDuringThePreviewIsReportedOnceAndTheLastFrameStays) {
    EventCounter events;
    CCaptureDevice camera(events.Sink());
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));
    Unplug();  // pulled out while frames stream
    ASSERT_TRUE(test::WaitUntil([&] { return events.lost.load() > 0; }, test::kPatienceMs));
    EXPECT_FALSE(camera.IsRunning());
    // What was captured so far stays: the newest frame is still there.
    EXPECT_EQ(camera.GetCurrentFrame().size(), cv::Size(640, 480));
    // The node is gone from the enumeration and cannot be restarted.
    EXPECT_EQ(CountDevices("1A2B", "3C4D"), 0);
    EXPECT_FALSE(camera.Run());
    camera.Teardown();
    EXPECT_EQ(events.lost.load(), 1);
}

TEST_F(EmulatedStreaming, UnplugWhileIdleLeavesNoCameraToBuild) {
    Unplug();
    CCaptureDevice camera;
    EXPECT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kNotFound);
    EXPECT_FALSE(CV4l2Device::Open("/dev/video0", ""));
}

// Another program streaming from the camera: uvcvideo lets the second file
// handle open it and read its controls, but not take the stream.
TEST_F(EmulatedStreaming, ACameraInUseGivesTheBusyMessage) {
    std::unique_ptr<CV4l2Device> other = CV4l2Device::Open("/dev/video0", "");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->SetFormat({PixelFormat::Yuyv, 640, 480}));
    ASSERT_TRUE(other->StartStreaming([](const RawFrameView&) {}, {}));

    COemProfile profile;
    ASSERT_EQ(profile.LoadProfile(DefaultProfilePath()), 0);
    SystemSettings settings;
    settings.docCamWidth = 640;
    settings.docCamHeight = 480;
    DocumentCameraStart start = StartDocumentCamera(profile, settings);
    EXPECT_FALSE(start.camera);
    EXPECT_EQ(start.error, "高拍仪设备可能被其他程序占用了，请检查");
    other->StopStreaming();
    other.reset();

    // The same from another process, and from a camera that refuses a
    // second open outright.
    for (const char* options : {"held", "held,busy-open"}) {
        SCOPED_TRACE(options);
        ASSERT_TRUE(Reset(options));
        start = StartDocumentCamera(profile, settings);
        EXPECT_FALSE(start.camera);
        EXPECT_NE(start.error, "");
    }
    ASSERT_TRUE(Reset("held"));
    EXPECT_EQ(StartDocumentCamera(profile, settings).error,
              "高拍仪设备可能被其他程序占用了，请检查");
}

TEST_F(EmulatedStreaming, TheSnapshotButtonsAbsenceLeavesTheCameraUsable) {
    test::LogCapture log;
    CCaptureDevice camera;
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph("3C4D", "1A2B", std::nullopt, true, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    EXPECT_TRUE(camera.WaitForFrames(1, test::kPatienceMs));
    camera.Teardown();
    bool said = false;
    for (const std::string& line : log.Messages())
        said |= line.find("no snapshot button for usb:1-1#vid_3c4d&pid_1a2b") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace velmora
