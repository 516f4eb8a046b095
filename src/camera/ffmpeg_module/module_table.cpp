// Video files and recordings through FFmpeg, in a module of their own:
// libavformat and libavcodec pull in around a hundred shared libraries, and
// binding them at every start of the program costs more than most commands
// take. The camera layer dlopens this module when a recording starts or a
// video file is played.

#include <atomic>
#include <exception>

#include "camera/ffmpeg_module/module_functions.h"

namespace velmora::ffmpeg_module {

namespace {

std::atomic<FfmpegLogFunction> g_log{nullptr};

}  // namespace

void SetLog(FfmpegLogFunction log) { g_log.store(log); }

void Log(const std::string& line) {
    if (const FfmpegLogFunction log = g_log.load()) log(line.c_str());
}

}  // namespace velmora::ffmpeg_module

namespace {

using namespace velmora::ffmpeg_module;

constexpr velmora::FfmpegModuleTable kTable{velmora::kFfmpegModuleAbiVersion,
                                            sizeof(velmora::FfmpegModuleTable),
                                            SetLog,
                                            OpenVideo,
                                            ReadVideo,
                                            RewindVideo,
                                            CloseVideo,
                                            OpenRecording,
                                            RecordingHasAudio,
                                            WriteVideo,
                                            WriteAudio,
                                            CloseRecording};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* velmora_ffmpeg_module_table() {
    return &kTable;
}
