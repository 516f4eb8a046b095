#include "camera/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

#include "camera/audio_capture.h"
#include "camera/av_handles.h"
#include "camera/camera_log.h"
#include "camera/preview_worker.h"

namespace velmora {

// Everything FFmpeg: the muxer and both encoders. Owned by CRecorder.
struct RecorderOutput {
    AVFormatContext* format = nullptr;
    bool headerWritten = false;
    AvCodecContextPtr video;
    AVStream* videoStream = nullptr;
    SwsPtr scaler;
    AvFramePtr videoFrame;
    AvCodecContextPtr audio;
    AVStream* audioStream = nullptr;
    AvFramePtr audioFrame;
    int audioFill = 0;        // samples already in audioFrame
    int64_t audioPts = 0;
    // Guards the muxer: the video encoder thread and the audio thread both
    // write packets.
    std::mutex muxMutex;

    ~RecorderOutput() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame (nullptr flushes) and writes every packet it yields.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        int error = avcodec_send_frame(codec, frame);
        if (error < 0) {
            LogCamera("encode: " + AvError(error));
            return false;
        }
        AvPacketPtr packet(av_packet_alloc());
        while ((error = avcodec_receive_packet(codec, packet.get())) >= 0) {
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            std::lock_guard lock(muxMutex);
            error = av_interleaved_write_frame(format, packet.get());
            if (error < 0) {
                LogCamera("write packet: " + AvError(error));
                return false;
            }
        }
        return error == AVERROR(EAGAIN) || error == AVERROR_EOF;
    }
};

CRecorder::CRecorder() = default;

CRecorder::~CRecorder() { Close(); }

bool CRecorder::Open(const std::string& fileName, int width, int height, double framesPerSecond,
                     const std::string& encoderName, bool withAudio) {
    Close();
    auto output = std::make_unique<RecorderOutput>();
    int error = avformat_alloc_output_context2(&output->format, nullptr, "avi", fileName.c_str());
    if (error < 0 || !output->format) {
        LogCamera("recording " + fileName + ": " + AvError(error));
        return false;
    }
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(encoderName.c_str());
    if (!videoCodec || videoCodec->type != AVMEDIA_TYPE_VIDEO) {
        LogCamera("recording: no video encoder named '" + encoderName + "'");
        return false;
    }
    output->video.reset(avcodec_alloc_context3(videoCodec));
    AVCodecContext* video = output->video.get();
    const int rate = std::max(1, static_cast<int>(std::lround(framesPerSecond)));
    video->width = width & ~1;
    video->height = height & ~1;
    video->time_base = AVRational{1, rate};
    video->framerate = AVRational{rate, 1};
    video->gop_size = rate;
    video->pix_fmt = videoCodec->pix_fmts ? videoCodec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    video->bit_rate = static_cast<int64_t>(video->width) * video->height * rate / 4;
    if (videoCodec->id == AV_CODEC_ID_MPEG4) video->qmax = 8;  // documents must stay readable
    if (output->format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((error = avcodec_open2(video, videoCodec, nullptr)) < 0) {
        LogCamera("recording: cannot open encoder '" + encoderName + "': " + AvError(error));
        return false;
    }
    output->videoStream = avformat_new_stream(output->format, nullptr);
    if (!output->videoStream) return false;
    output->videoStream->time_base = video->time_base;
    avcodec_parameters_from_context(output->videoStream->codecpar, video);
    output->videoFrame.reset(av_frame_alloc());
    output->videoFrame->format = video->pix_fmt;
    output->videoFrame->width = video->width;
    output->videoFrame->height = video->height;
    if (av_frame_get_buffer(output->videoFrame.get(), 0) < 0) return false;

    std::unique_ptr<CAudioCapture> audio;
    if (withAudio) {
        const std::string device = CAudioCapture::FindFirstCaptureDevice();
        if (!device.empty()) audio = CAudioCapture::Open(device);
    }
    const AVCodec* audioCodec = audio ? avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE) : nullptr;
    if (audioCodec) {
        output->audio.reset(avcodec_alloc_context3(audioCodec));
        AVCodecContext* sound = output->audio.get();
        sound->sample_fmt = AV_SAMPLE_FMT_S16;
        sound->sample_rate = CAudioCapture::kSampleRate;
        av_channel_layout_default(&sound->ch_layout, CAudioCapture::kChannels);
        sound->time_base = AVRational{1, CAudioCapture::kSampleRate};
        output->audioStream = avformat_new_stream(output->format, nullptr);
        if (avcodec_open2(sound, audioCodec, nullptr) < 0 || !output->audioStream) {
            LogCamera("recording: sound encoder unavailable, recording video only");
            output->audio.reset();
            audio.reset();
        } else {
            output->audioStream->time_base = sound->time_base;
            avcodec_parameters_from_context(output->audioStream->codecpar, sound);
            output->audioFrame.reset(av_frame_alloc());
            output->audioFrame->format = sound->sample_fmt;
            output->audioFrame->nb_samples = 1024;
            av_channel_layout_copy(&output->audioFrame->ch_layout, &sound->ch_layout);
            if (av_frame_get_buffer(output->audioFrame.get(), 0) < 0) {
                output->audio.reset();
                audio.reset();
            }
        }
    } else {
        audio.reset();
    }

    if ((error = avio_open(&output->format->pb, fileName.c_str(), AVIO_FLAG_WRITE)) < 0) {
        LogCamera("recording: cannot create " + fileName + ": " + AvError(error));
        return false;
    }
    if ((error = avformat_write_header(output->format, nullptr)) < 0) {
        LogCamera("recording: header of " + fileName + ": " + AvError(error));
        return false;
    }
    output->headerWritten = true;
    m_output = std::move(output);
    m_audio = std::move(audio);
    {
        std::lock_guard lock(m_queueMutex);
        m_framesWritten = 0;
        m_framesDropped = 0;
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
        RecorderOutput* output = m_output.get();
        bool started = m_audio->Start([output](const int16_t* samples, int frames) {
            AVFrame* frame = output->audioFrame.get();
            while (frames > 0) {
                if (av_frame_make_writable(frame) < 0) return;
                const int take = std::min(frames, frame->nb_samples - output->audioFill);
                std::memcpy(frame->data[0] + output->audioFill * CAudioCapture::kChannels * 2, samples,
                            static_cast<size_t>(take) * CAudioCapture::kChannels * 2);
                output->audioFill += take;
                samples += take * CAudioCapture::kChannels;
                frames -= take;
                if (output->audioFill == frame->nb_samples) {
                    frame->pts = output->audioPts;
                    output->audioPts += frame->nb_samples;
                    output->audioFill = 0;
                    output->Encode(output->audio.get(), output->audioStream, frame);
                }
            }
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
        m_queue.emplace_back(frame.data, frame.data + frame.size);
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
        AVCodecContext* video = m_output->video.get();
        AVFrame* frame = m_output->videoFrame.get();
        if (av_frame_make_writable(frame) < 0) continue;
        // YUYV goes to the encoder's format in one step; anything else is
        // decoded to BGR first.
        const uint8_t* source[1] = {nullptr};
        int strides[1] = {0};
        AVPixelFormat sourceFormat = AV_PIX_FMT_BGR24;
        int sourceWidth = 0;
        int sourceHeight = 0;
        if (format.pixelFormat == PixelFormat::Yuyv &&
            raw.size() >= static_cast<size_t>(format.width) * static_cast<size_t>(format.height) * 2) {
            source[0] = raw.data();
            strides[0] = format.width * 2;
            sourceFormat = AV_PIX_FMT_YUYV422;
            sourceWidth = format.width;
            sourceHeight = format.height;
        } else {
            if (!CPreviewWorker::ConvertToBgr(raw, format, bgr)) continue;
            source[0] = bgr.data;
            strides[0] = static_cast<int>(bgr.step[0]);
            sourceWidth = bgr.cols;
            sourceHeight = bgr.rows;
        }
        // A frame of another size (the camera was rebuilt) is scaled to the
        // file's size rather than written wrong.
        m_output->scaler.reset(sws_getCachedContext(m_output->scaler.release(), sourceWidth, sourceHeight,
                                                    sourceFormat, video->width, video->height, video->pix_fmt,
                                                    SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_output->scaler) continue;
        sws_scale(m_output->scaler.get(), source, strides, 0, sourceHeight, frame->data, frame->linesize);
        int64_t index;
        {
            std::lock_guard lock(m_queueMutex);
            index = m_framesWritten;
        }
        frame->pts = index;
        if (m_output->Encode(video, m_output->videoStream, frame)) {
            std::lock_guard lock(m_queueMutex);
            ++m_framesWritten;
        }
    }
}

void CRecorder::Close() {
    if (m_audio) m_audio->Stop();
    {
        std::lock_guard lock(m_queueMutex);
        m_recording = false;
    }
    if (m_encodeThread.joinable()) {
        m_encodeThread.request_stop();
        m_encodeThread.join();
    }
    if (m_output) {
        m_output->Encode(m_output->video.get(), m_output->videoStream, nullptr);
        if (m_output->audio && m_audio) {
            m_output->Encode(m_output->audio.get(), m_output->audioStream, nullptr);
        }
        if (m_output->headerWritten) {
            std::lock_guard lock(m_output->muxMutex);
            int error = av_write_trailer(m_output->format);
            if (error < 0) LogCamera("recording trailer: " + AvError(error));
        }
    }
    m_audio.reset();
    m_output.reset();
}

int64_t CRecorder::FramesWritten() const {
    std::lock_guard lock(m_queueMutex);
    return m_framesWritten;
}

int64_t CRecorder::FramesDropped() const {
    std::lock_guard lock(m_queueMutex);
    return m_framesDropped;
}

}  // namespace velmora
