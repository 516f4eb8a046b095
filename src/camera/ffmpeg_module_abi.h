#pragma once

// The binary interface between the camera layer and its FFmpeg module
// (velmora_ffmpeg.so), which holds every use of libavformat, libavcodec and
// libswscale: decoding video files for the virtual camera and encoding
// recordings. Both sides are built from the same tree with the same compiler
// and the same OpenCV, so a cv::Mat may pass by pointer; the version and
// size fields catch a stale module. No function of the table lets an
// exception out. Decoders and recordings are opaque handles, each freed by
// its close function.

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace velmora {

constexpr unsigned kFfmpegModuleAbiVersion = 1;

struct FfmpegVideoDecoder;
struct FfmpegRecording;

// Receives one line of diagnostics (without a newline).
using FfmpegLogFunction = void (*)(const char* line);

struct FfmpegModuleTable {
    unsigned abiVersion;
    std::size_t tableSize;
    // Where the module's diagnostics go; none are written before this is set.
    void (*setLog)(FfmpegLogFunction log);

    // Opens the first video stream of the file and its decoder; null (logged)
    // when the file cannot be opened or holds no decodable video stream.
    FfmpegVideoDecoder* (*openVideo)(const char* path);
    // The next picture as 8-bit BGR into *bgr; 1 when one was decoded, 0 at
    // the end of the stream or on an error.
    int (*readVideo)(FfmpegVideoDecoder* decoder, cv::Mat* bgr);
    // Back to the first picture; 0 when the stream cannot seek (the decoder
    // must then be closed and the file opened again).
    int (*rewindVideo)(FfmpegVideoDecoder* decoder);
    void (*closeVideo)(FfmpegVideoDecoder* decoder);

    // Creates an AVI file and writes its header: video of width x height
    // (rounded down to even) at framesPerSecond through the encoder named
    // `encoder`, plus 16-bit PCM sound when audioChannels > 0. Null (logged)
    // when the encoder is unknown or the file cannot be written.
    FfmpegRecording* (*openRecording)(const char* fileName, int width, int height,
                                      double framesPerSecond, const char* encoder,
                                      int audioSampleRate, int audioChannels);
    // 1 when the recording carries sound (its sound encoder opened).
    int (*recordingHasAudio)(const FfmpegRecording* recording);
    // Encodes one picture with timestamp `index` (in frames): packed BGR24,
    // or YUYV 4:2:2 when yuyv != 0; scaled to the file's size when it
    // differs. 1 when encoded. Called from one thread at a time.
    int (*writeVideo)(FfmpegRecording* recording, const std::uint8_t* data, int stride, int width,
                      int height, int yuyv, std::int64_t index);
    // Appends interleaved 16-bit samples (`frames` per channel); may run on
    // another thread than writeVideo.
    void (*writeAudio)(FfmpegRecording* recording, const std::int16_t* samples, int frames);
    // Flushes the video encoder (and the sound encoder when flushAudio != 0),
    // writes the trailer and frees the recording.
    void (*closeRecording)(FfmpegRecording* recording, int flushAudio);
};

}  // namespace velmora

// The module's one exported symbol, an FfmpegModuleTable. Its type is the
// one the loader calls every module's entry through: a call through another
// function type would be undefined.
extern "C" const void* velmora_ffmpeg_module_table();
constexpr const char* kFfmpegModuleEntryName = "velmora_ffmpeg_module_table";
