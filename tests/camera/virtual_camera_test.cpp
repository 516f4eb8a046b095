/*
 * Tests CVirtualCamera as a frame source: a folder of pictures shown in turn with a sliding change
 * between them, a video file played in a loop, refusal of sources with nothing to play, and the
 * list of sizes it offers. FrameMeans streams for a fixed time and records the mean luma of each
 * frame, so brightness alone tells which picture or mix of pictures was sent.
 */
#include "camera/virtual_camera.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "virtual_camera_fixture.h"

namespace velmora {
namespace {

// Mean brightness of every frame the camera sends during a while.
std::vector<double> FrameMeans(CVirtualCamera& camera, int milliseconds) {
    // The callback runs while the test thread sleeps, so the list is guarded; it is read only
    // after StopStreaming.
    std::mutex mutex;
    std::vector<double> means;
    camera.StartStreaming(
        [&](const RawFrameView& view) {
            // The frame bytes are read as two-channel YUYV without copying, and channel 0 holds
            // the luma; the Mat is only read.
            cv::Mat yuyv(view.format.height, view.format.width, CV_8UC2,
                         const_cast<uint8_t*>(view.data));
            cv::Mat luma;
            cv::extractChannel(yuyv, luma, 0);
            std::lock_guard lock(mutex);
            means.push_back(cv::mean(luma)[0]);
        },
        {});
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    camera.StopStreaming();
    return means;
}

TEST(VirtualCamera, FolderPagesFollowEachOtherWithMovementBetween) {
    test::TempDir dir;
    // Two flat pages, dark at 20 and light at 230, so each frame's mean shows which page, or what
    // mix, it holds.
    cv::imwrite((dir / "a.png").string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(20)));
    cv::imwrite((dir / "b.png").string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(230)));
    test::WriteFileBytes(dir / "notes.txt", "not a picture");  // skipped
    VirtualCameraConfig config;
    config.source = dir.Path().string();
    config.sizes = {{160, 120}};
    config.framesPerSecond = 40;
    // Each page is shown 0.4 s and the movement takes 0.4 s, so 1300 ms at 40 frames per second
    // (about 52 frames) reaches the second page.
    config.secondsPerPage = 0.4;
    config.movementSeconds = 0.4;
    std::unique_ptr<CVirtualCamera> camera = CVirtualCamera::Open(config);
    ASSERT_TRUE(camera);
    std::vector<double> means = FrameMeans(*camera, 1300);
    ASSERT_GT(means.size(), 10u);
    // Dark below 40, light above 180, between from 60 to 160: a mean in the middle band needs both
    // pages in one frame.
    const auto dark = [](double m) { return m < 40; };
    const auto light = [](double m) { return m > 180; };
    const auto between = [](double m) { return m > 60 && m < 160; };
    // The stream opens on the dark page.
    EXPECT_TRUE(dark(means.front()));
    const auto firstLight = std::find_if(means.begin(), means.end(), light);
    ASSERT_NE(firstLight, means.end()) << "the second page never showed";
    // The change is a slide, not a cut: frames in between mix both pages.
    EXPECT_TRUE(std::any_of(means.begin(), firstLight, between));
}

TEST(VirtualCamera, PlaysAVideoFileInALoop) {
    test::TempDir dir;
    const std::string path = (dir / "clip.avi").string();
    {
        // Four flat frames with brightness 10, 70, 130 and 190.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(160, 120));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 4; ++i)
            writer.write(cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(i * 60 + 10)));
    }
    VirtualCameraConfig config;
    config.source = path;
    config.sizes = {{160, 120}};
    config.framesPerSecond = 40;
    std::unique_ptr<CVirtualCamera> camera = CVirtualCamera::Open(config);
    ASSERT_TRUE(camera);
    std::vector<double> means = FrameMeans(*camera, 600);
    // Only the first picture (10) is below 40 and only the last (190) above 160, so both bounds
    // show the whole clip was reached.
    ASSERT_GT(means.size(), 8u);
    // Four different pictures, played more than once.
    EXPECT_LT(*std::min_element(means.begin(), means.end()), 40);
    EXPECT_GT(*std::max_element(means.begin(), means.end()), 160);
    const long darkFrames =
        std::count_if(means.begin(), means.end(), [](double m) { return m < 40; });
    // At least two frames of the darkest picture.
    EXPECT_GE(darkFrames, 2);
}

// An empty folder, a missing file and text named .avi all give no camera.
TEST(VirtualCamera, NothingPlayableIsRefused) {
    test::TempDir dir;
    VirtualCameraConfig config;
    config.source = dir.Path().string();  // an empty folder
    EXPECT_EQ(CVirtualCamera::Open(config), nullptr);
    config.source = (dir / "missing.png").string();
    EXPECT_EQ(CVirtualCamera::Open(config), nullptr);
    test::WriteFileBytes(dir / "junk.avi", "not a video");
    config.source = (dir / "junk.avi").string();
    EXPECT_EQ(CVirtualCamera::Open(config), nullptr);
}

// A default config offers five formats, the first YUYV 2592 x 1944; SetFormat takes only an
// offered size, and a refused one leaves the current format unchanged.
TEST(VirtualCamera, OffersItsSizesAndRefusesOthers) {
    VirtualCameraConfig config;
    std::unique_ptr<CVirtualCamera> camera = CVirtualCamera::Open(config);
    ASSERT_TRUE(camera);
    std::vector<StreamFormat> formats = camera->Formats();
    ASSERT_EQ(formats.size(), 5u);
    EXPECT_EQ(formats.front(), (StreamFormat{PixelFormat::Yuyv, 2592, 1944}));
    EXPECT_TRUE(camera->SetFormat({PixelFormat::Yuyv, 1280, 960}));
    EXPECT_FALSE(camera->SetFormat({PixelFormat::Yuyv, 1000, 1000}));
    EXPECT_EQ(camera->CurrentFormat(), (StreamFormat{PixelFormat::Yuyv, 1280, 960}));
}

}  // namespace
}  // namespace velmora
