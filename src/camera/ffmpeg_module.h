#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/ffmpeg_module_abi.h"

namespace velmora {

class CSharedModule;

// The FFmpeg module (velmora_ffmpeg.so), dlopen'ed and closed again when the
// object goes away. Its decoders and recordings come back as owning handles
// that must not outlive the module.
class CFfmpegModule {
public:
    struct DecoderCloser {
        void (*close)(FfmpegVideoDecoder*) = nullptr;
        void operator()(FfmpegVideoDecoder* decoder) const { close(decoder); }
    };
    using DecoderPtr = std::unique_ptr<FfmpegVideoDecoder, DecoderCloser>;
    // Closing this way writes the trailer without flushing the sound encoder.
    struct RecordingCloser {
        void (*close)(FfmpegRecording*, int flushAudio) = nullptr;
        void operator()(FfmpegRecording* recording) const { close(recording, 0); }
    };
    using RecordingPtr = std::unique_ptr<FfmpegRecording, RecordingCloser>;

    // Loads the module at `path`; nullptr when it is missing, not an FFmpeg
    // module or of another interface version. Its diagnostics go to
    // the diagnostic log.
    static std::unique_ptr<CFfmpegModule> Open(const std::string& path);
    ~CFfmpegModule();
    CFfmpegModule(const CFfmpegModule&) = delete;
    CFfmpegModule& operator=(const CFfmpegModule&) = delete;

    const FfmpegModuleTable& Table() const { return *m_table; }
    // The table's openVideo, owned; null when the file cannot be played.
    DecoderPtr OpenVideo(const std::string& path) const;

private:
    CFfmpegModule(std::unique_ptr<CSharedModule> module, const FfmpegModuleTable* table);

    std::unique_ptr<CSharedModule> m_module;
    const FfmpegModuleTable* m_table;
};

// Where the module is looked for, in order: beside the program, the installed
// library folder relative to the program, the build tree it was built in, the
// configured install prefix.
std::vector<std::string> FfmpegModuleCandidates();

// The module of the first candidate that loads, loaded on the first call (from
// any thread) and never unloaded; nullptr when none loads,
// in which case nothing can be recorded and no video file played.
const CFfmpegModule* SharedFfmpegModule();

// How recorders and video readers get the module: SharedFfmpegModule unless
// told otherwise, called when they first need it.
using FfmpegModuleSource = const CFfmpegModule* (*)();

}  // namespace velmora
