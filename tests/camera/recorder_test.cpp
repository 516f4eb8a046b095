/*
 * Records from the virtual camera through CCaptureDevice and checks the written file with ffprobe,
 * an outside reader. The calls go in order: BuildGraph and Run start the preview, PrepareRecording
 * creates the file and enters kPrepared, StartRecording moves to kRecording, and StopRecording
 * returns to kIdle with the preview still running. The fixture skips every test when ffprobe is
 * missing and gives the virtual camera a single 640 x 480 size at 10 frames per second, with
 * VirtualOnly keeping real devices out.
 */
#include "camera/capture_device.h"

#include <gtest/gtest.h>

#include <sstream>

#include "virtual_camera_fixture.h"

namespace velmora {
namespace {

// The -1 frame count stays when ffprobe reports none; Probe turns an N/A count into 0.
struct ProbedVideo {
    int width = 0;
    int height = 0;
    long frames = -1;
    std::string codec;
};

// What ffprobe, an outside reader, finds in the file's first video stream.
std::optional<ProbedVideo> Probe(const std::string& path) {
    // Starts at -1 so that only a RunCommand that sets a zero status gives a result; any other
    // status means no video could be read.
    int status = -1;
    // -count_frames makes ffprobe decode the stream to fill nb_read_frames, and noprint_wrappers
    // prints plain key=value lines for the parser below.
    const std::string output = test::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames,codec_name -of default=noprint_wrappers=1 " +
            test::ShellQuote(path),
        &status);
    if (status != 0) return std::nullopt;
    ProbedVideo video;
    std::istringstream lines(output);
    std::string line;
    // Lines without an equals sign are skipped; std::stoi and std::stol throw on a value that is
    // not a number.
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "width") video.width = std::stoi(value);
        if (key == "height") video.height = std::stoi(value);
        // An empty stream may report N/A, which counts as zero frames.
        if (key == "nb_read_frames") video.frames = value == "N/A" ? 0 : std::stol(value);
        if (key == "codec_name") video.codec = value;
    }
    return video;
}

class RecordingTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp skips the test body too.
    void SetUp() override {
        if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
        m_config.sizes = {{640, 480}};
        m_config.framesPerSecond = 10;
    }
    VirtualCameraConfig m_config;
    test::TempDir m_dir;
    test::CEventCounter m_events;
};

TEST_F(RecordingTest, WritesEveryFrameWhileThePreviewKeepsRunning) {
    CCaptureDevice camera(m_events.Sink(), {}, test::VirtualOnly(m_config, m_dir));
    ASSERT_EQ(camera.BuildGraph(m_config.vid, m_config.pid, std::nullopt, false, 0),
              BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    const std::string path = (m_dir / "clip.avi").string();
    ASSERT_EQ(camera.PrepareRecording(0, m_config.vid, m_config.pid, path, -1),
              RecordPrepareStatus::kPrepared);
    EXPECT_EQ(camera.RecordingState(), RecordState::kPrepared);
    EXPECT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));  // preview runs while prepared
    EXPECT_EQ(camera.RecordedFrames(), 0);
    ASSERT_TRUE(camera.StartRecording());
    EXPECT_EQ(camera.RecordingState(), RecordState::kRecording);
    const int before = m_events.newFrames.load();
    // At 10 frames per second, 12 recorded frames take about 1.2 seconds; new-frame events must
    // keep arriving meanwhile.
    ASSERT_TRUE(test::WaitUntil([&] { return camera.RecordedFrames() >= 12; }));
    EXPECT_GT(m_events.newFrames.load(), before);  // and while recording
    camera.StopRecording();
    EXPECT_EQ(camera.RecordingState(), RecordState::kIdle);
    EXPECT_TRUE(camera.IsRunning());

    std::optional<ProbedVideo> video = Probe(path);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    EXPECT_EQ(video->codec, "mpeg4");
    // Every frame counted as recorded must be in the file.
    EXPECT_EQ(video->frames, camera.RecordedFrames());
    EXPECT_GE(video->frames, 12);
}

// Stopping from kPrepared still closes the file so that ffprobe reads a 640-wide stream of zero
// frames.
TEST_F(RecordingTest, CancelBeforeStartLeavesAValidEmptyFile) {
    CCaptureDevice camera(m_events.Sink(), {}, test::VirtualOnly(m_config, m_dir));
    ASSERT_EQ(camera.BuildGraph(m_config.vid, m_config.pid, std::nullopt, false, 0),
              BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    const std::string path = (m_dir / "empty.avi").string();
    ASSERT_EQ(camera.PrepareRecording(0, m_config.vid, m_config.pid, path, -1),
              RecordPrepareStatus::kPrepared);
    ASSERT_TRUE(camera.WaitForFrames(3, test::kPatienceMs));
    camera.StopRecording();
    EXPECT_FALSE(camera.StartRecording());  // only from the prepared state
    std::optional<ProbedVideo> video = Probe(path);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames, 0);
    EXPECT_EQ(video->width, 640);
}

// No graph is built first; PrepareRecording builds and runs the camera itself, then reports
// kUnavailable for an unknown encoder without creating the file.
TEST_F(RecordingTest, UnknownEncoderOrUnwritableFileIsNotPrepared) {
    CCaptureDevice camera(m_events.Sink(), {}, test::VirtualOnly(m_config, m_dir));
    EXPECT_EQ(camera.PrepareRecording(0, m_config.vid, m_config.pid, (m_dir / "a.avi").string(), -1,
                                      "no such encoder"),
              RecordPrepareStatus::kUnavailable);
    EXPECT_EQ(camera.RecordingState(), RecordState::kIdle);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "a.avi"));
    EXPECT_TRUE(camera.IsRunning());  // preparing built and ran the camera
    // A folder that does not exist cannot take the file, also kUnavailable.
    EXPECT_EQ(camera.PrepareRecording(0, m_config.vid, m_config.pid,
                                      (m_dir / "no" / "a.avi").string(), -1),
              RecordPrepareStatus::kUnavailable);
    // With this vid and pid the rebuild fails, a status kept apart from kUnavailable.
    EXPECT_EQ(camera.PrepareRecording(0, "3C4D", "A3E8", (m_dir / "b.avi").string(), -1),
              RecordPrepareStatus::kRebuildFailed);
}

}  // namespace
}  // namespace velmora
