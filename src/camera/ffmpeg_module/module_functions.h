/*
 * Declares the functions the module's table points to, plus its diagnostics hook. SetLog stores
 * one callback and Log forwards each line to it, doing nothing while none is set. Each Open
 * function returns a handle that only its matching Close function frees.
 */
#pragma once

// The functions behind the module's table (see camera/ffmpeg_module_abi.h),
// and the module's diagnostics.

#include <string>

#include "camera/ffmpeg_module_abi.h"

namespace velmora::ffmpeg_module {

void SetLog(FfmpegLogFunction log);
void Log(const std::string& line);

FfmpegVideoDecoder* OpenVideo(const char* path);
int ReadVideo(FfmpegVideoDecoder* decoder, cv::Mat* bgr);
int RewindVideo(FfmpegVideoDecoder* decoder);
void CloseVideo(FfmpegVideoDecoder* decoder);

FfmpegRecording* OpenRecording(const char* fileName, int width, int height, double framesPerSecond,
                               const char* encoder, int audioSampleRate, int audioChannels);
int RecordingHasAudio(const FfmpegRecording* recording);
int WriteVideo(FfmpegRecording* recording, const std::uint8_t* data, int stride, int width,
               int height, int yuyv, std::int64_t index);
void WriteAudio(FfmpegRecording* recording, const std::int16_t* samples, int frames);
void CloseRecording(FfmpegRecording* recording, int flushAudio);

}  // namespace velmora::ffmpeg_module
