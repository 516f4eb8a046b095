#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "camera/ffmpeg_module.h"

namespace velmora {

// Decodes the first video stream of a file into 8-bit BGR pictures through
// FFmpeg (in the FFmpeg module), the library the recorder already uses. The
// virtual camera plays video files with it; OpenCV's video module is not
// needed for that and costs every program that links it a noticeable share
// of its start time.
class CVideoFileReader {
public:
    // Null when the FFmpeg module is missing, the file cannot be opened,
    // holds no video stream, or its first picture cannot be decoded (logged).
    static std::unique_ptr<CVideoFileReader> Open(
        const std::string& path, FfmpegModuleSource moduleSource = SharedFfmpegModule);
    ~CVideoFileReader();

    // The next picture; false at the end of the stream or on an error.
    bool Read(cv::Mat& bgr);
    // Back to the first picture; false when the stream cannot go there.
    bool Rewind();

private:
    CVideoFileReader(std::string path, const CFfmpegModule& module);
    bool OpenDecoder();

    std::string m_path;
    const CFfmpegModule& m_module;
    CFfmpegModule::DecoderPtr m_decoder;
    cv::Mat m_pending;  // decoded by Open to prove the file playable
};

}  // namespace velmora
