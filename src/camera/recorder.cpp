/*
 * Writes camera frames to a video file through the FFmpeg module's function table. Open loads the
 * module on first use, opens the output (with sound when a capture device exists and the output
 * accepts it) and starts the encoder thread. Start lets AddFrame queue copies of raw frames under
 * m_queueMutex, and starts the sound. EncodeLoop drains that queue, converting and writing each
 * frame with a running index. Close stops the sound, drains and joins the encoder, logs dropped
 * frames and closes the output, so calls go Open, Start, AddFrame, then Close.
 */
#include "camera/recorder.h"

#include <opencv2/core.hpp>

#include "base/log.h"
#include "camera/audio_capture.h"
#include "camera/frame_conversion.h"

namespace velmora {

CRecorder::CRecorder(FfmpegModuleSource moduleSource) : m_moduleSource(moduleSource) {}

CRecorder::~CRecorder() { Close(); }

bool CRecorder::Open(const std::string& fileName, int width, int height, double framesPerSecond,
                     const std::string& encoderName, bool withAudio) {
    // Closing first means a second Open never leaves two encoder threads on one queue.
    Close();
    // The module is loaded once and kept for later recordings.
    if (!m_module && m_moduleSource) m_module = m_moduleSource();
    if (!m_module) {
        LogDiagnostic("recording " + fileName + ": the FFmpeg module is not available");
        return false;
    }
    const FfmpegModuleTable& ffmpeg = m_module->Table();
    std::unique_ptr<CAudioCapture> audio;
    if (withAudio) {
        const std::string device = CAudioCapture::FindFirstCaptureDevice();
        if (!device.empty()) audio = CAudioCapture::Open(device);
    }
    CFfmpegModule::RecordingPtr output(
        ffmpeg.openRecording(fileName.c_str(), width, height, framesPerSecond, encoderName.c_str(),
                             audio ? CAudioCapture::kSampleRate : 0,
                             audio ? CAudioCapture::kChannels : 0),
        CFfmpegModule::RecordingCloser{ffmpeg.closeRecording});
    if (!output) return false;
    // The output may refuse a sound stream. The capture is then dropped, so Start and Close treat
    // the recording as silent.
    if (!ffmpeg.recordingHasAudio(output.get())) audio.reset();
    m_output = std::move(output);
    m_audio = std::move(audio);
    {
        std::lock_guard lock(m_queueMutex);
        m_framesWritten = 0;
        m_framesDropped = 0;
        // Frames that arrive between Open and Start are ignored by AddFrame until this turns true.
        m_recording = false;
        m_queue.clear();
    }
    m_encodeThread = std::jthread([this](std::stop_token stop) { EncodeLoop(stop); });
    return true;
}

bool CRecorder::Start() {
    if (!m_output) return false;
    {
        std::lock_guard lock(m_queueMutex);
        m_recording = true;
    }
    if (m_audio) {
        FfmpegRecording* output = m_output.get();
        const auto writeAudio = m_module->Table().writeAudio;
        // The callback writes sound straight into the output, bypassing the video queue. If the
        // capture fails to start, the recording continues silently and Start still succeeds.
        bool started = m_audio->Start([output, writeAudio](const int16_t* samples, int frames) {
            writeAudio(output, samples, frames);
        });
        if (!started) m_audio.reset();
    }
    return true;
}

void CRecorder::AddFrame(const RawFrameView& frame) {
    if (!frame.data || frame.size == 0) return;
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_recording || !m_output) return;
        // A bounded queue: when the encoder falls behind, the newest frame
        // is dropped rather than memory growing without limit.
        if (m_queue.size() >= 8) {
            ++m_framesDropped;
            return;
        }
        // The bytes are copied, so the caller may reuse its buffer as soon as AddFrame returns.
        m_queue.emplace_back(frame.data, frame.data + frame.size);
        // A single format is kept for the whole queue: that of the frame added last.
        m_queueFormat = frame.format;
    }
    m_queueReady.notify_one();
}

void CRecorder::EncodeLoop(std::stop_token stop) {
    cv::Mat bgr;
    while (true) {
        std::vector<uint8_t> raw;
        StreamFormat format;
        {
            std::unique_lock lock(m_queueMutex);
            // Keeps draining after a stop request until the queue is empty.
            m_queueReady.wait(lock, stop, [this] { return !m_queue.empty(); });
            if (m_queue.empty()) return;
            raw = std::move(m_queue.front());
            m_queue.pop_front();
            format = m_queueFormat;
        }
        // YUYV goes to the encoder's format in one step; anything else is
        // decoded to BGR first.
        const uint8_t* source = nullptr;
        int stride = 0;
        int sourceWidth = 0;
        int sourceHeight = 0;
        // Packed YUYV needs two bytes per pixel, for example 614400 bytes at 640x480. A shorter
        // buffer goes through ConvertToBgr instead.
        const bool yuyv = format.pixelFormat == PixelFormat::Yuyv &&
                          raw.size() >= static_cast<size_t>(format.width) *
                                            static_cast<size_t>(format.height) * 2;
        if (yuyv) {
            source = raw.data();
            stride = format.width * 2;
            sourceWidth = format.width;
            sourceHeight = format.height;
        } else {
            // A frame that cannot be converted is skipped without using up an index.
            if (!ConvertToBgr(raw, format, bgr)) continue;
            source = bgr.data;
            stride = static_cast<int>(bgr.step[0]);
            sourceWidth = bgr.cols;
            sourceHeight = bgr.rows;
        }
        int64_t index;
        {
            std::lock_guard lock(m_queueMutex);
            // The index is the count of frames written so far. A failed write does not advance it,
            // so the next frame takes the same index and leaves no gap.
            index = m_framesWritten;
        }
        if (m_module->Table().writeVideo(m_output.get(), source, stride, sourceWidth, sourceHeight,
                                         yuyv ? 1 : 0, index)) {
            std::lock_guard lock(m_queueMutex);
            ++m_framesWritten;
        }
    }
}

void CRecorder::Close() {
    // Sound stops first, so its callback no longer writes into an output about to be closed.
    if (m_audio) m_audio->Stop();
    {
        std::lock_guard lock(m_queueMutex);
        m_recording = false;
    }
    if (m_encodeThread.joinable()) {
        // The encoder writes any queued frames before it returns, so join waits for the queue to
        // drain.
        m_encodeThread.request_stop();
        m_encodeThread.join();
    }
    {
        std::lock_guard lock(m_queueMutex);
        if (m_framesDropped > 0) {
            // A recording that lost frames plays too fast; the log says why.
            LogDiagnostic("recording dropped " + std::to_string(m_framesDropped) +
                          " frame(s): the encoder fell behind");
        }
    }
    if (m_output) {
        // The sound encoder is flushed only when sound was being captured.
        m_module->Table().closeRecording(m_output.release(), m_audio ? 1 : 0);
    }
    m_audio.reset();
    m_output.reset();
}

int64_t CRecorder::FramesWritten() const {
    // The encoder thread updates the count, so it is read under the queue lock.
    std::lock_guard lock(m_queueMutex);
    return m_framesWritten;
}

}  // namespace velmora
