#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/ffmpeg_module.h"

namespace velmora {

class CAudioCapture;

// Writes an AVI file through FFmpeg: the camera's frames, encoded with a
// video encoder found by name, and the sound of the first ALSA capture
// device when there is one (video only otherwise). Frames arrive from the
// streaming thread, which only queues a copy; a thread of its own converts
// and encodes them. FFmpeg lives in the FFmpeg module, which Open loads
// through `moduleSource` the first time.
class CRecorder {
public:
    explicit CRecorder(FfmpegModuleSource moduleSource = SharedFfmpegModule);
    ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // Creates the file and writes its header; false (logged) when the FFmpeg
    // module is missing, the encoder is unknown or the file cannot be written. Frames are ignored
    // until Start. withAudio = false skips the sound device.
    bool Open(const std::string& fileName, int width, int height, double framesPerSecond,
              const std::string& encoderName, bool withAudio = true);
    // Frames delivered from now on are written.
    bool Start();
    // Streaming thread: queues a copy of the frame when recording.
    void AddFrame(const RawFrameView& frame);
    // Writes what is queued, the trailer, and closes the file. A recording
    // never started leaves a valid file without frames.
    void Close();

    bool IsOpen() const { return m_output != nullptr; }
    bool HasAudio() const { return m_audio != nullptr; }
    int64_t FramesWritten() const;

    // The encoder used when none is named: MPEG-4 part 2, the format of the
    // classic AVI recorders.
    static constexpr const char* kDefaultEncoder = "mpeg4";

private:
    void EncodeLoop(std::stop_token stop);

    FfmpegModuleSource m_moduleSource;
    const CFfmpegModule* m_module = nullptr;
    CFfmpegModule::RecordingPtr m_output;
    std::unique_ptr<CAudioCapture> m_audio;

    // Guards the frame queue and the recording switch and counters.
    mutable std::mutex m_queueMutex;
    std::condition_variable_any m_queueReady;
    std::deque<std::vector<uint8_t>> m_queue;
    StreamFormat m_queueFormat;
    bool m_recording = false;
    int64_t m_framesWritten = 0;
    int64_t m_framesDropped = 0;

    std::jthread m_encodeThread;
};

}  // namespace velmora
