#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/device_discovery.h"
#include "cli_run_fixture.h"
#include "output/ini_file.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;

using test::Cli;
using test::CliRun;

// The camera commands against the virtual camera playing one scene drawn
// here: a light page on a dark desk.
class CameraCommandsTest : public ::testing::Test {
protected:
    CameraCommandsTest() {
        SetDeviceEnvironment(DeviceEnvironment{});
        cv::Mat scene(600, 800, CV_8UC3, cv::Scalar(60, 70, 80));
        cv::rectangle(scene, cv::Rect(200, 100, 400, 400), cv::Scalar(235, 235, 235), cv::FILLED);
        cv::putText(scene, "Velmora", {260, 300}, cv::FONT_HERSHEY_SIMPLEX, 2, {30, 30, 30}, 4);
        m_scene = (m_dir / "scene.png").string();
        cv::imwrite(m_scene, scene);
        m_config = (m_dir / "Sys.ini").string();
        m_out = (m_dir / "out").string();
    }
    std::vector<std::string> Base(const std::string& command) {
        return {command, "--virtual-camera=" + m_scene, "--config", m_config,
                "--set", "FILE/FOLDPATH=" + m_out,      "--set",    "FILE/TypeofImageName=0",
                "--set", "IMAGE/DATEFOLDER=FALSE"};
    }
    TempDir m_dir;
    std::string m_scene, m_config, m_out;
};

TEST_F(CameraCommandsTest, CamerasListsTheVirtualCameraWithItsIdsAndSizes) {
    const CliRun run = Cli({"cameras", "--virtual-camera=" + m_scene});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("vid_3c4d&pid_1b2c"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("name: Velmora Virtual Camera"), std::string::npos);
    EXPECT_NE(run.out.find("vid: 3C4D  pid: 1B2C"), std::string::npos);
    EXPECT_NE(run.out.find("2592x1944 YUYV, 2048x1536 YUYV"), std::string::npos);
    EXPECT_EQ(Cli({"cameras", "--bogus"}).status, 2);
}

TEST_F(CameraCommandsTest, CaptureStartsAtTheModelSizeAndSavesEachShot) {
    std::vector<std::string> args = Base("capture");
    args.insert(args.end(), {"--count", "2", "--interval", "0.2"});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines,
              (std::vector<std::string>{m_out + "/IMG00000.jpg", m_out + "/IMG00001.jpg"}));
    // No size was stored: the virtual camera's model gives 2592 x 1944.
    for (const std::string& path : run.lines)
        EXPECT_EQ(cv::imread(path).size(), cv::Size(2592, 1944));
    IniFile stored(m_config);
    EXPECT_EQ(stored.ReadString("IMAGE", "INDEX"), "2");
    EXPECT_EQ(stored.ReadString("IMAGE", "DocCamWidth"), "2592");
    EXPECT_EQ(stored.ReadString("IMAGE", "XDPI"), "215");
}

TEST_F(CameraCommandsTest, CaptureUsesTheStoredSizeAndRotation) {
    std::vector<std::string> args = Base("capture");
    args.insert(args.end(), {"--set", "IMAGE/DocCamWidth=640", "--set", "IMAGE/DocCamHeight=480",
                             "--set", "OTHER/ROTATION=90"});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    // The camera streams 640 x 480; turned, the page stands 480 wide.
    EXPECT_EQ(cv::imread(run.lines[0]).size(), cv::Size(480, 640));
}

// Four captures within one second under time naming share a name: each
// takes the next free one, and all four pages are on disk.
TEST_F(CameraCommandsTest, QuickCapturesWithTimeNamingKeepEveryPage) {
    const CliRun run = Cli({"capture", "--virtual-camera=" + m_scene, "--config", m_config, "--set",
                            "FILE/FOLDPATH=" + m_out, "--set", "IMAGE/DATEFOLDER=FALSE", "--set",
                            "IMAGE/DocCamWidth=640", "--set", "IMAGE/DocCamHeight=480", "--count",
                            "4", "--interval", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 4u);
    const std::set<std::string> distinct(run.lines.begin(), run.lines.end());
    EXPECT_EQ(distinct.size(), 4u);
    for (const std::string& path : run.lines) EXPECT_FALSE(cv::imread(path).empty()) << path;
}

// --set values are for the run only: the first start still stores the
// camera model's defaults, not the values given.
TEST_F(CameraCommandsTest, CaptureStoresNoSetValue) {
    std::vector<std::string> args = Base("capture");
    args.insert(args.end(), {"--set", "IMAGE/XDPI=600", "--set", "IMAGE/YDPI=600", "--set",
                             "IMAGE/JPGQuality=33", "--set", "IMAGE/DocCamWidth=640", "--set",
                             "IMAGE/DocCamHeight=480"});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    IniFile stored(m_config);
    EXPECT_EQ(stored.ReadString("IMAGE", "DocCamWidth"), "2592") << "the model's default";
    EXPECT_EQ(stored.ReadString("IMAGE", "DocCamHeight"), "1944");
    EXPECT_EQ(stored.ReadString("IMAGE", "XDPI"), "215") << "the model's default";
    EXPECT_EQ(stored.ReadString("IMAGE", "YDPI"), "215");
    EXPECT_EQ(stored.ReadString("IMAGE", "JPGQuality"), "70");
    EXPECT_EQ(stored.ReadString("IMAGE", "INDEX"), "1");
    EXPECT_EQ(stored.ReadString("FILE", "TypeofImageName"), "1");
}

TEST_F(CameraCommandsTest, RecordWritesTheNextNameAsAvi) {
    if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    std::vector<std::string> args = Base("record");
    args.insert(args.end(), {"--set", "IMAGE/DocCamWidth=640", "--set", "IMAGE/DocCamHeight=480",
                             "--seconds", "1"});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines, std::vector<std::string>{m_out + "/IMG00000.avi"});
    int status = -1;
    const std::string probe = test::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames "
        "-of csv=p=0 " +
            test::ShellQuote(run.lines[0]),
        &status);
    ASSERT_EQ(status, 0);
    int width = 0, height = 0, frames = 0;
    ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d,%d", &width, &height, &frames), 3) << probe;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_GE(frames, 5);  // 10 frames a second for one second, on a busy machine
    EXPECT_EQ(Cli({"record", "--virtual-camera"}).status, 2);  // --seconds is required
}

TEST_F(CameraCommandsTest, NoListedCameraOrNoProfileFails) {
    std::vector<std::string> args = {"capture", "--config", m_config};  // no virtual camera here
    CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("没有找到高拍仪设备"), std::string::npos) << run.err;
    args = Base("capture");
    args.insert(args.end(), {"--profile", (m_dir / "missing.dat").string()});
    run = Cli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("OEM profile"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velmora
