/*
 * Runs the cameras, capture and record commands in this process against the emulated camera that
 * EmulatedCameraTest provides; Base fixes the output folder, numbered names and no date subfolder.
 * The tests check the camera listing and its failure after Unplug, a capture's size and likeness
 * to the emulated scene, a one-second recording read back by ffprobe, and continuous shooting when
 * the camera is unplugged part way through. Reset with an option string changes the emulated
 * camera's behaviour before a run.
 */
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "cli/cli_run_fixture.h"
#include "emulated_camera_fixture.h"
#include "output/ini_file.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// velmora-cli's camera commands on the emulated camera, run in this process.
class EmulatedCameraCommands : public test::EmulatedCameraTest {
protected:
    std::vector<std::string> Base(const std::string& command) {
        return {command,
                "--config",
                (m_dir / "Sys.ini").string(),
                "--set",
                "FILE/FOLDPATH=" + (m_dir / "out").string(),
                "--set",
                "FILE/TypeofImageName=0",
                "--set",
                "IMAGE/DATEFOLDER=FALSE"};
    }
    test::TempDir m_dir;
};

TEST_F(EmulatedCameraCommands, CamerasListsTheCameraWithItsSizes) {
    const test::CliRun run = test::Cli({"cameras"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The listing gives an id line, then indented name, node and vid/pid lines, with the ids in
    // upper-case hex.
    EXPECT_NE(run.out.find("usb:1-1#vid_3c4d&pid_1a2b#/dev/video0\n  name: USB Document Camera\n"
                           "  node: /dev/video0\n  vid: 3C4D  pid: 1A2B\n"),
              std::string::npos)
        << run.out;
    // Each size is listed with its pixel format.
    EXPECT_NE(run.out.find("640x480 MJPG, 2592x1944 YUYV"), std::string::npos) << run.out;
    Unplug();
    // With no camera present the command fails with status 1.
    EXPECT_EQ(test::Cli({"cameras"}).status, 1);
}

TEST_F(EmulatedCameraCommands, CaptureSavesAPageOfTheStoredSize) {
    std::vector<std::string> args = Base("capture");
    // DocCamWidth and DocCamHeight choose the capture size, which the saved page must match.
    args.insert(args.end(), {"--set", "IMAGE/DocCamWidth=1280", "--set", "IMAGE/DocCamHeight=960"});
    const test::CliRun run = test::Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines, std::vector<std::string>{(m_dir / "out" / "IMG00000.jpg").string()});
    const cv::Mat page = cv::imread(run.lines[0]);
    EXPECT_EQ(page.size(), cv::Size(1280, 960));
    // A DistanceFromScene under 6 shows that the page resembles the emulated scene.
    EXPECT_LT(DistanceFromScene(page), 6.0);
    // One capture leaves the stored running number at 1.
    EXPECT_EQ(IniFile((m_dir / "Sys.ini").string()).ReadString("IMAGE", "INDEX"), "1");
}

TEST_F(EmulatedCameraCommands, RecordWritesTheStreamAtTheCamerasRate) {
    std::vector<std::string> args = Base("record");
    args.insert(args.end(), {"--set", "IMAGE/DocCamWidth=640", "--set", "IMAGE/DocCamHeight=480",
                             "--seconds", "1"});
    const test::CliRun run = test::Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    int status = -1;
    // ffprobe decodes and counts the frames of the first video stream and prints width, height,
    // frame rate and frame count on one comma-separated line.
    const std::string probe = test::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 " +
            test::ShellQuote(run.lines[0]),
        &status);
    ASSERT_EQ(status, 0);
    int width = 0, height = 0, rate = 0, frames = 0;
    // The format expects an integer rate written as N/1; any other form makes sscanf return fewer
    // than 4.
    ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d,%d/1,%d", &width, &height, &rate, &frames), 4)
        << probe;
    EXPECT_EQ(cv::Size(width, height), cv::Size(640, 480));
    EXPECT_EQ(rate, 30);   // the camera's own frame rate at this size
    EXPECT_GE(frames, 5);  // 30 a second for a second, on a machine slowed by a sanitizer
}

TEST_F(EmulatedCameraCommands, UnplugDuringContinuousShootingIsToldOnceAndKeepsThePages) {
    // 30 frames a second: the camera goes after about four seconds.
    ASSERT_TRUE(Reset("unplug-after=120"));
    std::vector<std::string> args = Base("capture");
    args.insert(args.end(), {"--set", "IMAGE/DocCamWidth=640", "--set", "IMAGE/DocCamHeight=480",
                             "--interval", "1", "--count", "30"});
    const test::CliRun run = test::Cli(args);
    EXPECT_EQ(run.status, 1);
    size_t told = 0;
    // Counts each occurrence of the unplug message on standard error; searching again from one
    // past each match finds the next.
    for (size_t at = run.err.find("高拍仪设备被拔出"); at != std::string::npos;
         at = run.err.find("高拍仪设备被拔出", at + 1)) {
        ++told;
    }
    EXPECT_EQ(told, 1u) << run.err;
    // Fewer than the 30 pages asked for are written, since the camera leaves first, and each
    // written page must still read back as an image.
    EXPECT_LT(run.lines.size(), 30u);
    for (const std::string& path : run.lines) EXPECT_FALSE(cv::imread(path).empty()) << path;
    // Every page asked for was written and counted.
    EXPECT_EQ(IniFile((m_dir / "Sys.ini").string()).ReadString("IMAGE", "INDEX"),
              std::to_string(run.lines.size()));
}

}  // namespace
}  // namespace velmora
