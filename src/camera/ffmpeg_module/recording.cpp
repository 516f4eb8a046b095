// Writing an AVI file: a video encoder found by name and, when the caller
// has sound, 16-bit PCM.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include "camera/ffmpeg_module/av_handles.h"
#include "camera/ffmpeg_module/module_functions.h"

namespace velmora {

using ffmpeg_module::Log;

// Everything FFmpeg for one file: the muxer and both encoders.
struct FfmpegRecording {
    // The AVI muxer; owned here and freed, with its open output file, by the destructor.
    AVFormatContext* format = nullptr;
    // Set only once avformat_write_header has succeeded; CloseRecording writes the trailer only
    // then.
    bool headerWritten = false;
    AvCodecContextPtr video;
    AVStream* videoStream = nullptr;
    SwsPtr scaler;
    AvFramePtr videoFrame;
    AvCodecContextPtr audio;
    AVStream* audioStream = nullptr;
    AvFramePtr audioFrame;
    int audioChannels = 0;
    int audioFill = 0;  // samples already in audioFrame
    // Timestamp of the next sound frame, counted in samples because the sound time base is one
    // sample; each encoded frame advances it by 1024.
    int64_t audioPts = 0;
    // Guards the muxer: the video encoder thread and the audio thread both
    // write packets.
    std::mutex muxMutex;

    // The output file is closed before the muxer is freed; the codec contexts, frames and scaler
    // go with their own handle members.
    ~FfmpegRecording() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame (nullptr flushes) and writes every packet it yields.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        // A send error returns at once without draining; otherwise every packet ready now is
        // rescaled from the encoder's time base to the stream's and written.
        int error = avcodec_send_frame(codec, frame);
        if (error < 0) {
            Log("encode: " + AvError(error));
            return false;
        }
        AvPacketPtr packet(av_packet_alloc());
        if (!packet) return false;
        while ((error = avcodec_receive_packet(codec, packet.get())) >= 0) {
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The lock covers only the write, so the encoding itself runs outside it on both
            // threads.
            std::lock_guard lock(muxMutex);
            error = av_interleaved_write_frame(format, packet.get());
            if (error < 0) {
                Log("write packet: " + AvError(error));
                return false;
            }
        }
        // The loop ends with EAGAIN when the encoder wants more input, or with EOF after a flush;
        // both count as success, any other code as failure.
        return error == AVERROR(EAGAIN) || error == AVERROR_EOF;
    }

    // Sets up the sound encoder and its stream; false leaves the file
    // without sound.
    bool OpenAudio(int sampleRate, int channels) {
        // PCM S16LE takes the interleaved int16 samples WriteAudio copies as they are, so no
        // sample conversion is needed.
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!audioCodec) return false;
        audio.reset(avcodec_alloc_context3(audioCodec));
        if (!audio) return false;
        AVCodecContext* sound = audio.get();
        sound->sample_fmt = AV_SAMPLE_FMT_S16;
        sound->sample_rate = sampleRate;
        av_channel_layout_default(&sound->ch_layout, channels);
        // One tick per sample: at 48000 Hz the time base is 1/48000, so audioPts counts samples.
        sound->time_base = AVRational{1, sampleRate};
        audioStream = avformat_new_stream(format, nullptr);
        if (avcodec_open2(sound, audioCodec, nullptr) < 0 || !audioStream) {
            Log("recording: sound encoder unavailable, recording video only");
            // A null audio is what RecordingHasAudio and WriteAudio test, so the file carries on
            // with video only.
            audio.reset();
            return false;
        }
        audioStream->time_base = sound->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, sound);
        audioFrame.reset(av_frame_alloc());
        if (!audioFrame) {
            audio.reset();
            return false;
        }
        audioFrame->format = sound->sample_fmt;
        // Sound is encoded in blocks of 1024 samples per channel; WriteAudio fills this one frame
        // across calls.
        audioFrame->nb_samples = 1024;
        av_channel_layout_copy(&audioFrame->ch_layout, &sound->ch_layout);
        if (av_frame_get_buffer(audioFrame.get(), 0) < 0) {
            audio.reset();
            return false;
        }
        // Set only when every step succeeded; WriteAudio uses it for byte offsets.
        audioChannels = channels;
        return true;
    }
};

namespace ffmpeg_module {

// Builds the muxer, then the video encoder, stream and frame, then optional sound, then creates
// the file and writes its header; on any early return the unique_ptr frees everything built so
// far.
FfmpegRecording* OpenRecording(const char* fileName, int width, int height, double framesPerSecond,
                               const char* encoder, int audioSampleRate, int audioChannels) {
    try {
        const std::string file = fileName;
        const std::string encoderName = encoder;
        auto output = std::make_unique<FfmpegRecording>();
        int error = avformat_alloc_output_context2(&output->format, nullptr, "avi", fileName);
        if (error < 0 || !output->format) {
            Log("recording " + file + ": " + AvError(error));
            return nullptr;
        }
        const AVCodec* videoCodec = avcodec_find_encoder_by_name(encoder);
        if (!videoCodec || videoCodec->type != AVMEDIA_TYPE_VIDEO) {
            Log("recording: no video encoder named '" + encoderName + "'");
            return nullptr;
        }
        output->video.reset(avcodec_alloc_context3(videoCodec));
        if (!output->video) return nullptr;
        AVCodecContext* video = output->video.get();
        // Rounded to a whole frame rate of at least 1: 29.97 gives 30, and 0.2 rounds to 0 and is
        // raised to 1.
        const int rate = std::max(1, static_cast<int>(std::lround(framesPerSecond)));
        // Sides are rounded down to even by clearing the low bit: 641x481 becomes 640x480.
        video->width = width & ~1;
        video->height = height & ~1;
        video->time_base = AVRational{1, rate};
        video->framerate = AVRational{rate, 1};
        // One group of pictures per second of video, so a keyframe at least every `rate` frames.
        video->gop_size = rate;
        // The encoder's first listed pixel format, or YUV 4:2:0 when it lists none.
        video->pix_fmt = videoCodec->pix_fmts ? videoCodec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        // A quarter bit per pixel per frame: 640x480 at 30 fps gives 640*480*30/4 = 2,304,000
        // bit/s.
        video->bit_rate = static_cast<int64_t>(video->width) * video->height * rate / 4;
        if (videoCodec->id == AV_CODEC_ID_MPEG4) video->qmax = 8;  // documents must stay readable
        // Formats that carry codec headers globally need the encoder to put them in extradata
        // rather than only in the stream.
        if (output->format->oformat->flags & AVFMT_GLOBALHEADER) {
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((error = avcodec_open2(video, videoCodec, nullptr)) < 0) {
            Log("recording: cannot open encoder '" + encoderName + "': " + AvError(error));
            return nullptr;
        }
        output->videoStream = avformat_new_stream(output->format, nullptr);
        if (!output->videoStream) return nullptr;
        // avformat_write_header may change the stream's time base; Encode rescales every packet to
        // whatever it ends up as.
        output->videoStream->time_base = video->time_base;
        avcodec_parameters_from_context(output->videoStream->codecpar, video);
        output->videoFrame.reset(av_frame_alloc());
        if (!output->videoFrame) return nullptr;
        output->videoFrame->format = video->pix_fmt;
        output->videoFrame->width = video->width;
        output->videoFrame->height = video->height;
        // One picture buffer allocated here and reused for every frame WriteVideo scales into.
        if (av_frame_get_buffer(output->videoFrame.get(), 0) < 0) return nullptr;

        // A failed sound setup is not an error: OpenAudio logs or quietly gives up, and the
        // recording goes on without sound.
        if (audioChannels > 0 && audioSampleRate > 0)
            output->OpenAudio(audioSampleRate, audioChannels);

        // The file is created only after both encoders exist, so an unknown encoder leaves no
        // empty file behind.
        if ((error = avio_open(&output->format->pb, fileName, AVIO_FLAG_WRITE)) < 0) {
            Log("recording: cannot create " + file + ": " + AvError(error));
            return nullptr;
        }
        if ((error = avformat_write_header(output->format, nullptr)) < 0) {
            Log("recording: header of " + file + ": " + AvError(error));
            return nullptr;
        }
        output->headerWritten = true;
        // Ownership passes to the caller until CloseRecording takes it back.
        return output.release();
    } catch (const std::exception& exception) {
        Log(std::string("recording ") + fileName + ": " + exception.what());
        return nullptr;
    }
}

// audio is non-null only when OpenAudio completed every step.
int RecordingHasAudio(const FfmpegRecording* recording) { return recording->audio ? 1 : 0; }

int WriteVideo(FfmpegRecording* recording, const std::uint8_t* data, int stride, int width,
               int height, int yuyv, std::int64_t index) {
    try {
        AVCodecContext* video = recording->video.get();
        AVFrame* frame = recording->videoFrame.get();
        // av_frame_make_writable gives the frame a fresh buffer if the encoder still references
        // the old one, so scaling never overwrites a picture being encoded.
        if (!data || width <= 0 || height <= 0 || av_frame_make_writable(frame) < 0) return 0;
        const uint8_t* source[1] = {data};
        const int strides[1] = {stride};
        const AVPixelFormat sourceFormat = yuyv ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_BGR24;
        // A frame of another size (the camera was rebuilt) is scaled to the
        // file's size rather than written wrong.
        recording->scaler.reset(sws_getCachedContext(
            recording->scaler.release(), width, height, sourceFormat, video->width, video->height,
            video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
        // sws_getCachedContext returns the old context when all parameters match and frees it
        // otherwise, so a size or format change rebuilds the scaler once.
        if (!recording->scaler) return 0;
        sws_scale(recording->scaler.get(), source, strides, 0, height, frame->data,
                  frame->linesize);
        // The index is in frames, matching the 1/rate time base: frame 90 at 30 fps lands at 3 s.
        frame->pts = index;
        return recording->Encode(video, recording->videoStream, frame) ? 1 : 0;
    } catch (const std::exception& exception) {
        Log(std::string("recording: ") + exception.what());
        return 0;
    }
}

void WriteAudio(FfmpegRecording* recording, const std::int16_t* samples, int frames) {
    try {
        AVFrame* frame = recording->audioFrame.get();
        if (!recording->audio || !frame) return;
        const int channels = recording->audioChannels;
        while (frames > 0) {
            if (av_frame_make_writable(frame) < 0) return;
            // Takes as many sample frames as fit the free part of the frame: with 1000 already in
            // and 600 offered, 24 go now and the loop carries the other 576 into the next frame.
            const int take = std::min(frames, frame->nb_samples - recording->audioFill);
            // Byte offset is fill times channels times 2 bytes per sample: stereo with 1000 filled
            // starts at byte 4000.
            std::memcpy(frame->data[0] + recording->audioFill * channels * 2, samples,
                        static_cast<size_t>(take) * channels * 2);
            recording->audioFill += take;
            samples += take * channels;
            frames -= take;
            // A full frame is stamped, the next timestamp advanced by 1024, the fill reset, and
            // the frame encoded.
            if (recording->audioFill == frame->nb_samples) {
                frame->pts = recording->audioPts;
                recording->audioPts += frame->nb_samples;
                recording->audioFill = 0;
                recording->Encode(recording->audio.get(), recording->audioStream, frame);
            }
        }
    } catch (const std::exception& exception) {
        Log(std::string("recording sound: ") + exception.what());
    }
}

// The recording is freed when owned leaves scope, whether the flushes succeed, fail or throw.
void CloseRecording(FfmpegRecording* recording, int flushAudio) {
    // Ownership comes back from the caller's handle.
    std::unique_ptr<FfmpegRecording> owned(recording);
    try {
        // A null frame drains the encoder, so delayed packets are written before the trailer.
        recording->Encode(recording->video.get(), recording->videoStream, nullptr);
        // A partly filled sound frame is never sent either way; flushAudio only decides whether
        // packets still held by the sound encoder are drained.
        if (recording->audio && flushAudio) {
            recording->Encode(recording->audio.get(), recording->audioStream, nullptr);
        }
        if (recording->headerWritten) {
            // The trailer is written under the mux lock, like every packet.
            std::lock_guard lock(recording->muxMutex);
            const int error = av_write_trailer(recording->format);
            if (error < 0) Log("recording trailer: " + AvError(error));
        }
    } catch (const std::exception& exception) {
        Log(std::string("recording: ") + exception.what());
    }
}

}  // namespace ffmpeg_module

}  // namespace velmora
