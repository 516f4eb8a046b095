/*
 * Tests the capture device against a virtual camera that a fixture describes. Binding, format
 * queries and size choice are covered, along with rebuilds on size change, crop margins and
 * rotation. The remaining tests check the overlay on the display image, snapshot events, unplug
 * handling and camera controls. Most tests follow the same order: SetSize, BuildGraph, Run, then
 * wait for frames before reading them. Pure rules (nearest size, margin rounding, step alignment)
 * are tested separately.
 */
#include "camera/capture_device.h"

#include "camera/preview_stages.h"

#include <gtest/gtest.h>

#include <csignal>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "virtual_camera_fixture.h"

namespace velmora {
namespace {

using test::CEventCounter;
using test::kPatienceMs;
using test::VirtualOnly;
using test::WaitUntil;

StreamFormat Yuyv(int width, int height) { return {PixelFormat::Yuyv, width, height}; }

TEST(SizeRule, NearestPixelCountFirstOfEquals) {
    const std::vector<StreamFormat> caps = {Yuyv(640, 480), Yuyv(2592, 1944), Yuyv(1280, 960),
                                            Yuyv(960, 1280)};
    // The choice goes by the closest pixel count. 3742 x 2806 is about 10.5 M pixels, and the
    // largest size, 2592 x 1944 (about 5.0 M), is nearest.
    EXPECT_EQ(ChooseNearestSize(caps, 3742, 2806), 1);
    EXPECT_EQ(ChooseNearestSize(caps, 1280, 960), 2);
    EXPECT_EQ(ChooseNearestSize(caps, 960, 1280), 2);  // same pixel count: the lower index
    // 700 x 500 = 350,000 pixels is 42,800 from 640 x 480 and much farther from 1,228,800, so
    // index 0 wins.
    EXPECT_EQ(ChooseNearestSize(caps, 700, 500), 0);
    EXPECT_EQ(ChooseNearestSize({}, 640, 480), -1);
}

class VirtualCaptureTest : public ::testing::Test {
protected:
    // One still scene drawn here, so pictures do not change under a test.
    VirtualCameraConfig SmallCamera() {
        const std::string scene = (m_dir / "scene.png").string();
        // The picture is drawn only once per fixture, so a second call in the same test reuses the
        // same file.
        if (!std::filesystem::exists(scene)) {
            cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(50, 70, 90));
            cv::Mat page = picture(cv::Rect(160, 60, 320, 360));
            page.setTo(cv::Scalar(235, 235, 235));
            // Dark horizontal lines on the page give the frame edges, used below by the sharpness
            // and overlay checks.
            for (int y = 40; y < 340; y += 30)
                cv::line(page, {30, y}, {290, y}, cv::Scalar(30, 30, 30), 6);
            cv::imwrite(scene, picture);
        }
        VirtualCameraConfig config;
        config.source = scene;
        config.sizes = {{640, 480}, {320, 240}};
        config.framesPerSecond = 25;
        return config;
    }
    test::TempDir m_dir;
    CEventCounter m_events;
};

TEST_F(VirtualCaptureTest, BuildChoosesTheNearestSizeAndReportsIt) {
    VirtualCameraConfig config;  // 2592 x 1944 is its largest size
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    // Before a build, SetSize only stores the wish, so an unsupported size still returns kOk here.
    EXPECT_EQ(camera.SetSize(3742, 2806), BuildStatus::kOk);  // nothing built yet
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    EXPECT_EQ(camera.GetSize(), cv::Size(2592, 1944));
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(1, kPatienceMs));
    cv::Mat frame = camera.GetCurrentFrame();
    EXPECT_EQ(frame.size(), cv::Size(2592, 1944));
    EXPECT_EQ(frame.type(), CV_8UC3);
    // Turned a quarter, the current frame stands upright.
    ASSERT_TRUE(camera.SetRotation(90));
    // After a quarter turn, width and height swap. The test waits because frames already in flight
    // keep the old orientation.
    ASSERT_TRUE(WaitUntil([&] { return camera.GetCurrentFrame().size() == cv::Size(1944, 2592); }));
    // Only quarter turns are accepted; a rejected angle leaves the earlier rotation in place.
    EXPECT_FALSE(camera.SetRotation(45));
    EXPECT_EQ(camera.GetRotation(), 90);
}

TEST_F(VirtualCaptureTest, BindingFailuresAndFormatQueries) {
    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    // An empty VID with a PID is invalid, while empty VID and PID together with a friendly name
    // bind by name alone.
    EXPECT_EQ(camera.BuildGraph("", config.pid, std::nullopt, false, 0),
              BuildStatus::kInvalidArgument);
    EXPECT_EQ(camera.BuildGraph("3C4D", "A3E8", std::nullopt, false, 0), BuildStatus::kNotFound);
    EXPECT_FALSE(camera.IsBuilt());
    EXPECT_EQ(camera.BuildGraph("", "", config.friendlyName, false, 0), BuildStatus::kOk);
    EXPECT_EQ(
        camera.BuildGraph(config.vid, config.pid, std::string("VELMORA virtual camera"), false, 0),
        BuildStatus::kOk);
    // When a name is given together with VID and PID, the name must match as well.
    EXPECT_EQ(camera.BuildGraph(config.vid, config.pid, std::string("Another"), false, 0),
              BuildStatus::kNotFound);

    int width = 0;
    int height = 0;
    // Not built: the device is opened for the question only.
    int count = 0;
    EXPECT_EQ(camera.GetFormatCount(0, config.vid, config.pid, count), FormatStatus::kOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(camera.GetFormatSize(1, 0, config.vid, config.pid, width, height), FormatStatus::kOk);
    EXPECT_EQ(cv::Size(width, height), cv::Size(320, 240));
    EXPECT_EQ(camera.GetFormatSize(2, 0, config.vid, config.pid, width, height),
              FormatStatus::kIndexOutOfRange);
    EXPECT_EQ(camera.GetFormatCount(0, "3C4D", "A3E8", count), FormatStatus::kNotFound);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    // Once the camera is built, a query with first argument 1 is answered with kOtherDevice rather
    // than by opening that device.
    EXPECT_EQ(camera.GetFormatCount(1, config.vid, config.pid, count), FormatStatus::kOtherDevice);
}

TEST_F(VirtualCaptureTest, SameSizeKeepsTheStreamOtherSizeRebuildsIt) {
    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(1, kPatienceMs));
    EXPECT_EQ(camera.SetSize(640, 480), BuildStatus::kOk);
    // No rebuild: the current frame is still there.
    EXPECT_FALSE(camera.GetCurrentFrame().empty());
    EXPECT_EQ(camera.SetSize(320, 240), BuildStatus::kOk);
    EXPECT_EQ(camera.GetSize(), cv::Size(320, 240));
    EXPECT_TRUE(camera.IsRunning());
    // The rebuild drops the old frames, so a new one must be awaited before the size is checked.
    ASSERT_TRUE(camera.WaitForFrames(1, kPatienceMs));
    EXPECT_EQ(camera.GetCurrentFrame().size(), cv::Size(320, 240));
}

TEST_F(VirtualCaptureTest, MarginsAreRoundedAndImpossibleOnesIgnored) {
    struct Case {
        int value, rounded;
    } rounding[] = {{10, 12}, {9, 8}, {2, 4}, {1, 0}, {0, 0}, {13, 12}, {14, 16}};
    for (const auto& c : rounding) EXPECT_EQ(RoundMargin(c.value), c.rounded) << c.value;

    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    camera.SetCropMargins(10, 10, 10, 10);
    ASSERT_TRUE(camera.Run());
    // Margins of 10 become 12 on each side: 640 - 24 = 616 and 480 - 24 = 456.
    ASSERT_TRUE(WaitUntil([&] { return camera.GetCurrentFrame().size() == cv::Size(616, 456); }));
    // 400 + 400 is more than the 640-pixel width, so the margins are ignored instead of cropping.
    camera.SetCropMargins(400, 0, 400, 0);  // leaves nothing: the whole frame
    ASSERT_TRUE(WaitUntil([&] { return camera.GetCurrentFrame().size() == cv::Size(640, 480); }));
}

// Counts pixels of exactly BGR (255, 0, 0), the colour the outline is expected to be drawn in.
int CountPureBlue(const cv::Mat& image) {
    cv::Mat mask;
    cv::inRange(image, cv::Scalar(255, 0, 0), cv::Scalar(255, 0, 0), mask);
    return cv::countNonZero(mask);
}

TEST_F(VirtualCaptureTest, OutlineIsDrawnOnTheDisplayImageOnly) {
    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    camera.SetOverlay(true, false);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(2, kPatienceMs));
    cv::Mat display = camera.GetDisplayImage();
    cv::Mat current = camera.GetCurrentFrame();
    // More than 900 outline pixels on the display image, and none in the current frame, which must
    // stay unmarked.
    EXPECT_GT(CountPureBlue(display), 9 * 100);
    EXPECT_EQ(CountPureBlue(current), 0);
    EXPECT_EQ(camera.GetOutline().size(), 1u);
    camera.SetOverlay(false, false);
    ASSERT_TRUE(WaitUntil([&] { return CountPureBlue(camera.GetDisplayImage()) == 0; }));
}

TEST_F(VirtualCaptureTest, CurrentFrameCopiesNeverChange) {
    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    camera.SetSize(320, 240);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(1, kPatienceMs));
    cv::Mat held = camera.GetCurrentFrame();
    cv::Mat snapshot = held.clone();
    // Changing the rotation makes new frames replace the current one. The pixels of the copy held
    // before must stay unchanged.
    camera.SetRotation(180);
    ASSERT_TRUE(camera.WaitForFrames(3, kPatienceMs));
    EXPECT_EQ(cv::norm(held, snapshot, cv::NORM_INF), 0.0);
}

TEST_F(VirtualCaptureTest, SnapshotButtonByProgramAndBySignalOnlyWithTheStillBranch) {
    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    camera.SetSize(320, 240);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    // Built without the still branch (fourth argument false), so the press must produce no
    // snapshot event.
    config.remote->PressSnapshotButton();
    ASSERT_TRUE(camera.WaitForFrames(3, kPatienceMs));
    EXPECT_EQ(m_events.snapshots.load(), 0);

    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, true, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    config.remote->PressSnapshotButton();
    ASSERT_TRUE(WaitUntil([&] { return m_events.snapshots.load() == 1; }));
    // SIGUSR1 acts as a second snapshot trigger, alongside the button.
    std::raise(SIGUSR1);
    ASSERT_TRUE(WaitUntil([&] { return m_events.snapshots.load() == 2; }));
    // Three more frames pass without another event, so each trigger gives one capture, not one per
    // frame.
    ASSERT_TRUE(camera.WaitForFrames(3, kPatienceMs));
    EXPECT_EQ(m_events.snapshots.load(), 2);  // one capture per press
}

TEST_F(VirtualCaptureTest, UnpluggedCameraIsReportedAndTeardownJoins) {
    VirtualCameraConfig config = SmallCamera();
    const DeviceEnvironment environment = VirtualOnly(config, m_dir);
    CCaptureDevice camera(m_events.Sink(), {}, environment);
    camera.SetSize(320, 240);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, true, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(1, kPatienceMs));
    config.remote->Unplug();
    // The loss is reported once, and the stream stops by itself.
    ASSERT_TRUE(WaitUntil([&] { return m_events.lost.load() == 1; }));
    EXPECT_FALSE(camera.IsRunning());
    // CountDevices takes the PID first and then the VID.
    EXPECT_EQ(CountDevices(config.pid, config.vid, environment), 0);
    camera.Teardown();
    EXPECT_FALSE(camera.IsBuilt());
    EXPECT_TRUE(camera.GetCurrentFrame().empty());
    // Teardown after the loss does not report the camera lost a second time.
    EXPECT_EQ(m_events.lost.load(), 1);
}

// Sharpness measure: the standard deviation of the Laplacian of the grey image. Blur flattens
// edges and lowers it.
double Sharpness(const cv::Mat& frame) {
    cv::Mat grey;
    cv::Mat laplacian;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::Laplacian(grey, laplacian, CV_64F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0];
}

TEST_F(VirtualCaptureTest, ControlRulesAndTheirEffectOnThePicture) {
    VirtualCameraConfig config = SmallCamera();
    CCaptureDevice camera(m_events.Sink(), {}, VirtualOnly(config, m_dir));
    PropertyRange range;
    EXPECT_EQ(camera.GetPropertyRange(CameraProperty::Exposure, range),
              ControlStatus::kNoCamera);  // nothing bound
    camera.SetSize(640, 480);
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_EQ(camera.GetPropertyRange(CameraProperty::Exposure, range), ControlStatus::kOk);
    EXPECT_EQ(range.minimum, -13);
    EXPECT_EQ(range.maximum, -1);
    ASSERT_TRUE(camera.Run());

    // A frame already on its way when a control changes still shows the
    // old setting, so each effect is awaited rather than expected after a
    // fixed number of frames.
    auto mean = [&camera] { return cv::mean(camera.GetCurrentFrame())[0]; };
    ASSERT_TRUE(camera.WaitForFrames(2, kPatienceMs));
    const double automatic = mean();
    PropertyValue value;
    ASSERT_EQ(camera.SetProperty(-9, CameraProperty::Exposure), ControlStatus::kOk);
    ASSERT_EQ(camera.GetProperty(CameraProperty::Exposure, value), ControlStatus::kOk);
    EXPECT_EQ(value.value, -9);
    EXPECT_EQ(value.flags, kPropertyManual);
    double dark = 0;
    // Manual exposure -9 must at least halve the mean brightness of the automatic exposure.
    EXPECT_TRUE(WaitUntil([&] { return (dark = mean()) < automatic * 0.5; }))
        << dark << " vs " << automatic;
    ASSERT_EQ(camera.SetProperty(-2, CameraProperty::Exposure), ControlStatus::kOk);
    double bright = 0;
    EXPECT_TRUE(WaitUntil([&] { return (bright = mean()) > dark * 2; }))
        << bright << " vs " << dark;

    // Past either end: the camera decides again.
    ASSERT_EQ(camera.SetProperty(-20, CameraProperty::Exposure), ControlStatus::kOk);
    ASSERT_EQ(camera.GetProperty(CameraProperty::Exposure, value), ControlStatus::kOk);
    EXPECT_EQ(value.flags, kPropertyAuto);
    ASSERT_EQ(camera.SetProperty(range.maximum + 1, CameraProperty::Exposure), ControlStatus::kOk);
    EXPECT_EQ((camera.GetProperty(CameraProperty::Exposure, value), value.flags), kPropertyAuto);

    // Back at the exposure of the start, the picture is in focus.
    ASSERT_TRUE(WaitUntil([&] { return std::abs(mean() - automatic) < 1.0; }));
    const double sharp = Sharpness(camera.GetCurrentFrame());
    // Focus 0 must at least halve the sharpness measured at the automatic exposure.
    ASSERT_EQ(camera.SetProperty(0, CameraProperty::Focus), ControlStatus::kOk);
    EXPECT_TRUE(WaitUntil([&] { return Sharpness(camera.GetCurrentFrame()) < sharp / 2; }));
    // The autofocus sequence: default position, then past the maximum.
    ASSERT_EQ(camera.GetPropertyRange(CameraProperty::Focus, range), ControlStatus::kOk);
    ASSERT_EQ(camera.SetProperty(range.defaultValue, CameraProperty::Focus), ControlStatus::kOk);
    // Setting the default and then a value past the maximum brings back autofocus, and with it at
    // least 90% of the earlier sharpness.
    ASSERT_EQ(camera.SetProperty(range.maximum + 10, CameraProperty::Focus), ControlStatus::kOk);
    EXPECT_TRUE(WaitUntil([&] { return Sharpness(camera.GetCurrentFrame()) > sharp * 0.9; }));
}

TEST(ControlRules, InRangeValuesAlignDownToTheStepGrid) {
    // With a step of 2 from -13, the grid is -13, -11, ..., -1. Values in between go down: -6
    // becomes -7 and -2 becomes -3.
    const PropertyRange stepTwo{-13, -1, 2, -5, kPropertyAuto | kPropertyManual};
    struct Case {
        int value, aligned;
    } cases[] = {{-6, -7}, {-7, -7}, {-13, -13}, {-1, -1}, {-2, -3}};
    for (const auto& c : cases) EXPECT_EQ(AlignToStep(c.value, stepTwo), c.aligned) << c.value;
    const PropertyRange stepOne{-13, -1, 1, -5, kPropertyManual};
    // With a step of 1 every value is already on the grid.
    EXPECT_EQ(AlignToStep(-6, stepOne), -6);
}

}  // namespace
}  // namespace velmora
