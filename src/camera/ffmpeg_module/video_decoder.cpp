// Decoding the first video stream of a file into 8-bit BGR pictures.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <exception>

#include "camera/ffmpeg_module/av_handles.h"
#include "camera/ffmpeg_module/module_functions.h"

namespace velmora {

namespace {

// The full-range ("J") YUV formats are deprecated in the scaler: the same
// layout with the range given separately.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool& fullRange) {
    // Every other format leaves fullRange as the caller set it from the frame's color_range.
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            fullRange = true;
            return AV_PIX_FMT_YUV440P;
        default:
            return format;
    }
}

}  // namespace

// Everything FFmpeg for one open file.
struct FfmpegVideoDecoder {
    // Kept only for log lines.
    std::string path;
    AvInputPtr input;
    AvCodecContextPtr codec;
    AvFramePtr frame;
    AvPacketPtr packet;
    SwsContext* scaler = nullptr;  // through sws_getCachedContext; freed below
    // Index of the chosen video stream; packets of every other stream are read and dropped.
    int stream = -1;
    bool inputDone = false;  // the demuxer has no more packets; decoder flushed

    // Only the scaler is freed by hand; the other members free themselves through their handle
    // types.
    ~FfmpegVideoDecoder() { SwsDeleter()(scaler); }

    // One decoded frame into `frame`; false at the end or on an error.
    bool DecodeNext() {
        // The decoder is asked first and fed one packet only when it answers EAGAIN, so frames it
        // already holds come out before more input is read.
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                return true;
            }
            if (received != AVERROR(EAGAIN)) {
                if (received != AVERROR_EOF) {
                    ffmpeg_module::Log("video " + path + ": " + AvError(received));
                }
                return false;
            }
            // After the flush packet there is no more input to offer, so EAGAIN ends the stream.
            if (inputDone) {
                return false;
            }
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                // End of the file: let the decoder give up what it holds.
                inputDone = true;
                // A null packet puts the decoder into draining; later receives return its held
                // frames and then AVERROR_EOF.
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                // A rejected packet is logged and skipped; decoding continues with the next one.
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    ffmpeg_module::Log("video " + path + ": " + AvError(sent));
                }
            }
            // Unreferenced after each read so av_read_frame can reuse the same packet.
            av_packet_unref(packet.get());
        }
    }

    // Converts at the frame's own size into 8-bit BGR, reusing the scaler while size and format
    // stay the same.
    bool ToBgr(cv::Mat& bgr) {
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat format =
            WithoutJpegRange(static_cast<AVPixelFormat>(frame->format), fullRange);
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, format, frame->width,
                                      frame->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
        if (!scaler) {
            return false;
        }
        int* inverse = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // Only the source range is replaced, keeping the coefficient tables and the rest; without
        // this a full-range frame would be read as limited range.
        if (sws_getColorspaceDetails(scaler, &inverse, &srcRange, &table, &dstRange, &brightness,
                                     &contrast, &saturation) >= 0 &&
            srcRange != static_cast<int>(fullRange)) {
            sws_setColorspaceDetails(scaler, inverse, fullRange ? 1 : 0, table, dstRange,
                                     brightness, contrast, saturation);
        }
        // create reuses bgr's buffer when size and type already match.
        bgr.create(frame->height, frame->width, CV_8UC3);
        uint8_t* planes[1] = {bgr.data};
        const int strides[1] = {static_cast<int>(bgr.step)};
        // Success only when every row of the frame was written.
        return sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) ==
               frame->height;
    }
};

namespace ffmpeg_module {

// Steps in order: open the file, probe its streams, pick a video stream and decoder, copy the
// stream's parameters, open the decoder; any failure logs and returns null, and the unique_ptr
// frees what exists.
FfmpegVideoDecoder* OpenVideo(const char* path) {
    try {
        auto decoder = std::make_unique<FfmpegVideoDecoder>();
        decoder->path = path;
        AVFormatContext* input = nullptr;
        int error = avformat_open_input(&input, path, nullptr, nullptr);
        if (error < 0) {
            Log("video " + decoder->path + ": " + AvError(error));
            return nullptr;
        }
        decoder->input.reset(input);
        error = avformat_find_stream_info(input, nullptr);
        if (error < 0) {
            Log("video " + decoder->path + ": " + AvError(error));
            return nullptr;
        }
        const AVCodec* codec = nullptr;
        // Picks the video stream libavformat rates best and sets codec to a decoder for it.
        decoder->stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (decoder->stream < 0 || !codec) {
            Log("video " + decoder->path + ": no video stream that can be decoded");
            return nullptr;
        }
        decoder->codec.reset(avcodec_alloc_context3(codec));
        decoder->frame.reset(av_frame_alloc());
        decoder->packet.reset(av_packet_alloc());
        if (!decoder->codec || !decoder->frame || !decoder->packet) {
            return nullptr;
        }
        error = avcodec_parameters_to_context(decoder->codec.get(),
                                              input->streams[decoder->stream]->codecpar);
        if (error >= 0) {
            error = avcodec_open2(decoder->codec.get(), codec, nullptr);
        }
        if (error < 0) {
            Log("video " + decoder->path + ": " + AvError(error));
            return nullptr;
        }
        return decoder.release();
    } catch (const std::exception& exception) {
        Log(std::string("video ") + path + ": " + exception.what());
        return nullptr;
    }
}

// The decoded frame is unreferenced on every path so its buffers go back before the next call;
// *bgr changes only on success.
int ReadVideo(FfmpegVideoDecoder* decoder, cv::Mat* bgr) {
    try {
        if (!decoder->DecodeNext()) {
            return 0;
        }
        cv::Mat picture;
        const bool converted = decoder->ToBgr(picture);
        av_frame_unref(decoder->frame.get());
        if (!converted) {
            return 0;
        }
        *bgr = picture;
        return 1;
    } catch (const std::exception& exception) {
        av_frame_unref(decoder->frame.get());
        Log("video " + decoder->path + ": " + exception.what());
        return 0;
    }
}

// Seeks to the stream's start time, or 0 when unknown, in the stream's time base, landing on the
// keyframe at or before it; the flush drops frames from before the seek and inputDone is cleared
// so reading resumes.
int RewindVideo(FfmpegVideoDecoder* decoder) {
    const AVStream* stream = decoder->input->streams[decoder->stream];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    if (av_seek_frame(decoder->input.get(), decoder->stream, start, AVSEEK_FLAG_BACKWARD) < 0) {
        return 0;
    }
    avcodec_flush_buffers(decoder->codec.get());
    decoder->inputDone = false;
    return 1;
}

// Deleting the handle runs the destructor, which releases the scaler and every FFmpeg object.
void CloseVideo(FfmpegVideoDecoder* decoder) {
    // Ownership comes back from the caller's handle.
    std::unique_ptr<FfmpegVideoDecoder> owned(decoder);
}

}  // namespace ffmpeg_module

}  // namespace velmora
