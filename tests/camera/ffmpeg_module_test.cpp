/*
 * Checks loading of the ffmpeg plugin module and how recording and video reading behave without
 * it. The module is located through FfmpegModuleCandidates. CFfmpegModule::Open must refuse
 * missing files, non-libraries, libraries lacking the entry point, and the codec module.
 * CSharedModule::Open must also refuse a wrong ABI version, table size or entry name. The last
 * test passes NoModule as the provider, so CVideoFileReader and CRecorder run with no module.
 */
#include "camera/ffmpeg_module.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/videoio.hpp>

#include "base/shared_module.h"
#include "camera/recorder.h"
#include "camera/video_file_reader.h"
#include "output/codec_module.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Module provider that always yields null; it is passed where a getter is expected so callers take
// their no-module paths.
const CFfmpegModule* NoModule() { return nullptr; }

// The first candidate that exists: the module as built.
std::string BuiltModulePath() {
    // Candidates are tried in order and the first regular file wins; an empty string means nothing
    // was built.
    for (const std::string& candidate : FfmpegModuleCandidates()) {
        if (std::filesystem::is_regular_file(candidate)) return candidate;
    }
    return {};
}

TEST(FfmpegModule, LoadsFromTheBuildTreeAndRefusesWhatIsNotIt) {
    ASSERT_NE(SharedFfmpegModule(), nullptr) << "velmora_ffmpeg.so not found";
    const std::string built = BuiltModulePath();
    ASSERT_FALSE(built.empty());
    EXPECT_NE(CFfmpegModule::Open(built), nullptr);

    test::TempDir dir;
    EXPECT_EQ(CFfmpegModule::Open((dir / "missing.so").string()), nullptr);
    test::WriteFileBytes(dir / "junk.so", "not a shared object");
    EXPECT_EQ(CFfmpegModule::Open((dir / "junk.so").string()), nullptr);
    // A library without the entry point, and our other module, whose entry
    // point has another name.
    EXPECT_EQ(CFfmpegModule::Open("libpng16.so.16"), nullptr);
    for (const std::string& codecModule : CodecModuleCandidates()) {
        if (std::filesystem::is_regular_file(codecModule)) {
            EXPECT_EQ(CFfmpegModule::Open(codecModule), nullptr) << codecModule;
        }
    }
}

TEST(FfmpegModule, ATableOfAnotherVersionOrSizeIsRefused) {
    const std::string built = BuiltModulePath();
    ASSERT_FALSE(built.empty());
    EXPECT_NE(CSharedModule::Open(built, kFfmpegModuleEntryName, kFfmpegModuleAbiVersion,
                                  sizeof(FfmpegModuleTable)),
              nullptr);
    // A version one higher is refused, and so is a table one pointer short of FfmpegModuleTable.
    EXPECT_EQ(CSharedModule::Open(built, kFfmpegModuleEntryName, kFfmpegModuleAbiVersion + 1,
                                  sizeof(FfmpegModuleTable)),
              nullptr);
    EXPECT_EQ(CSharedModule::Open(built, kFfmpegModuleEntryName, kFfmpegModuleAbiVersion,
                                  sizeof(FfmpegModuleTable) - sizeof(void*)),
              nullptr);
    EXPECT_EQ(CSharedModule::Open(built, "velmora_no_such_table", kFfmpegModuleAbiVersion,
                                  sizeof(FfmpegModuleTable)),
              nullptr);
}

TEST(FfmpegModule, WithoutItRecordingAndVideoFilesFailCleanly) {
    test::TempDir dir;
    const std::string clip = (dir / "clip.avi").string();
    {
        // OpenCV writes three grey MJPG frames at levels 0, 80 and 160; the writer closes at the
        // end of the scope, so the file is complete before it is read.
        cv::VideoWriter writer(clip, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 3; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(i * 80)));
    }
    // The same clip plays with the module...
    std::unique_ptr<CVideoFileReader> reader = CVideoFileReader::Open(clip);
    ASSERT_NE(reader, nullptr);
    cv::Mat picture;
    EXPECT_TRUE(reader->Read(picture));
    EXPECT_EQ(picture.size(), cv::Size(64, 48));
    // ...and is refused like a bad file without it.
    EXPECT_EQ(CVideoFileReader::Open(clip, NoModule), nullptr);

    CRecorder recorder(NoModule);
    const std::filesystem::path out = dir / "out.avi";
    // Opening fails without the module, and every later call must do nothing: Start returns false,
    // the frame is dropped and no file appears.
    EXPECT_FALSE(recorder.Open(out.string(), 64, 48, 10, CRecorder::kDefaultEncoder, false));
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(recorder.Start());
    // A YUYV frame takes 2 bytes per pixel, so 64x48 needs 6144 bytes.
    const uint8_t pixels[64 * 48 * 2] = {};
    recorder.AddFrame(RawFrameView{pixels, sizeof pixels, {PixelFormat::Yuyv, 64, 48}});
    recorder.Close();
    EXPECT_EQ(recorder.FramesWritten(), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace velmora
