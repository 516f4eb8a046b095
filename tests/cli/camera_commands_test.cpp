#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/device_discovery.h"
#include "cli_process_fixture.h"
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

// A recording killed half-way (-9: nothing of the program runs after it)
// leaves no file under a final name that no player could open; the next
// recording still gets the first name.
TEST_F(CameraCommandsTest, AKilledRecordingLeavesNoFileUnderItsName) {
    std::string line = test::ShellQuote(test::CliProgram());
    std::vector<std::string> args = Base("record");
    args.insert(args.end(), {"--set", "IMAGE/DocCamWidth=640", "--set", "IMAGE/DocCamHeight=480",
                             "--seconds", "60"});
    for (const std::string& arg : args) line += " " + test::ShellQuote(arg);
    // Killed once the recording has been running a while (frames are being
    // written), well before its minute is up.
    test::RunCommand(line + " >/dev/null 2>&1 & pid=$!; sleep 6; kill -9 $pid; wait $pid");
    std::set<std::string> visible;
    if (std::filesystem::exists(m_out)) {
        for (const auto& entry : std::filesystem::directory_iterator(m_out)) {
            const std::string name = entry.path().filename().string();
            if (name[0] != '.') visible.insert(name);
        }
    }
    EXPECT_TRUE(visible.empty()) << *visible.begin();
}

// What the program reads from outside is checked for its type and size
// before a byte is read: a folder, /dev/zero or a pipe given as the OEM
// profile, the settings file or the virtual camera's source is refused at
// once with the reason (it crashed, filled the memory or waited forever).
TEST_F(CameraCommandsTest, SpecialFilesAreRefusedAtOnceWithTheReason) {
    const std::string fifo = (m_dir / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(m_dir / "data" / "data.dat");
    const std::string cli = test::ShellQuote(test::CliProgram());
    const auto base = [&](const std::string& source) {
        std::string line = cli + " capture --virtual-camera=" + test::ShellQuote(source) +
                           " --config " + test::ShellQuote(m_config) + " --set " +
                           test::ShellQuote("FILE/FOLDPATH=" + m_out);
        return line;
    };
    const struct {
        std::string what;
        std::string command;
        std::string reason;
    } cases[] = {
        {"a folder as the profile", base(m_scene) + " --profile " + test::ShellQuote(m_dir.Path()),
         "is a folder"},
        {"a folder found as data.dat",
         "env VELMORA_DATA_DIR=" + test::ShellQuote((m_dir / "data").string()) + " " +
             base(m_scene),
         "is a folder"},
        {"/dev/zero as the profile", base(m_scene) + " --profile /dev/zero",
         "is not a regular file"},
        {"a pipe as the profile", base(m_scene) + " --profile " + test::ShellQuote(fifo),
         "is not a regular file"},
        {"a pipe as the settings",
         cli + " capture --virtual-camera=" + test::ShellQuote(m_scene) + " --config " +
             test::ShellQuote(fifo),
         "cannot be read as a settings file"},
        {"a pipe as the source", base(fifo), ""},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string output =
            test::RunCommand("timeout 60 " + c.command + " </dev/null 2>&1", &status);
        EXPECT_EQ(status, 1) << c.what << ": " << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << c.what << ": " << output;
    }
}

}  // namespace
}  // namespace velmora
