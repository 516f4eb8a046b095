#include "camera/video_file_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "camera/av_handles.h"
#include "camera/camera_log.h"

namespace velmora {

namespace {

// The full-range ("J") YUV formats are deprecated in the scaler: the same
// layout with the range given separately.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool& fullRange) {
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

// Everything FFmpeg for one open file. Owned by CVideoFileReader.
struct VideoFileDecoder {
    AvInputPtr input;
    AvCodecContextPtr codec;
    AvFramePtr frame;
    AvPacketPtr packet;
    SwsContext* scaler = nullptr;  // through sws_getCachedContext; freed below
    int stream = -1;
    bool inputDone = false;  // the demuxer has no more packets; decoder flushed

    ~VideoFileDecoder() { SwsDeleter()(scaler); }

    // One decoded frame into `frame`; false at the end or on an error.
    bool DecodeNext(const std::string& path) {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                return true;
            }
            if (received != AVERROR(EAGAIN)) {
                if (received != AVERROR_EOF) {
                    LogCamera("video " + path + ": " + AvError(received));
                }
                return false;
            }
            if (inputDone) {
                return false;
            }
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                // End of the file: let the decoder give up what it holds.
                inputDone = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    LogCamera("video " + path + ": " + AvError(sent));
                }
            }
            av_packet_unref(packet.get());
        }
    }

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
        if (sws_getColorspaceDetails(scaler, &inverse, &srcRange, &table, &dstRange, &brightness,
                                     &contrast, &saturation) >= 0 &&
            srcRange != static_cast<int>(fullRange)) {
            sws_setColorspaceDetails(scaler, inverse, fullRange ? 1 : 0, table, dstRange,
                                     brightness, contrast, saturation);
        }
        bgr.create(frame->height, frame->width, CV_8UC3);
        uint8_t* planes[1] = {bgr.data};
        const int strides[1] = {static_cast<int>(bgr.step)};
        return sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) ==
               frame->height;
    }
};

std::unique_ptr<CVideoFileReader> CVideoFileReader::Open(const std::string& path) {
    std::unique_ptr<CVideoFileReader> reader(new CVideoFileReader(path));
    if (!reader->OpenDecoder()) {
        return nullptr;
    }
    try {
        if (!reader->Read(reader->m_pending) || reader->m_pending.empty()) {
            LogCamera("video " + path + ": no picture could be decoded");
            return nullptr;
        }
    } catch (const cv::Exception& exception) {
        LogCamera("video " + path + ": " + exception.what());
        return nullptr;
    }
    return reader;
}

CVideoFileReader::CVideoFileReader(std::string path) : m_path(std::move(path)) {}

CVideoFileReader::~CVideoFileReader() = default;

bool CVideoFileReader::OpenDecoder() {
    auto decoder = std::make_unique<VideoFileDecoder>();
    AVFormatContext* input = nullptr;
    int error = avformat_open_input(&input, m_path.c_str(), nullptr, nullptr);
    if (error < 0) {
        LogCamera("video " + m_path + ": " + AvError(error));
        return false;
    }
    decoder->input.reset(input);
    error = avformat_find_stream_info(input, nullptr);
    if (error < 0) {
        LogCamera("video " + m_path + ": " + AvError(error));
        return false;
    }
    const AVCodec* codec = nullptr;
    decoder->stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (decoder->stream < 0 || !codec) {
        LogCamera("video " + m_path + ": no video stream that can be decoded");
        return false;
    }
    decoder->codec.reset(avcodec_alloc_context3(codec));
    decoder->frame.reset(av_frame_alloc());
    decoder->packet.reset(av_packet_alloc());
    if (!decoder->codec || !decoder->frame || !decoder->packet) {
        return false;
    }
    error = avcodec_parameters_to_context(decoder->codec.get(),
                                          input->streams[decoder->stream]->codecpar);
    if (error >= 0) {
        error = avcodec_open2(decoder->codec.get(), codec, nullptr);
    }
    if (error < 0) {
        LogCamera("video " + m_path + ": " + AvError(error));
        return false;
    }
    m_decoder = std::move(decoder);
    return true;
}

bool CVideoFileReader::Read(cv::Mat& bgr) {
    if (!m_pending.empty()) {
        bgr = m_pending;
        m_pending = cv::Mat();
        return true;
    }
    if (!m_decoder || !m_decoder->DecodeNext(m_path)) {
        return false;
    }
    cv::Mat picture;
    const bool converted = m_decoder->ToBgr(picture);
    av_frame_unref(m_decoder->frame.get());
    if (!converted) {
        return false;
    }
    bgr = picture;
    return true;
}

bool CVideoFileReader::Rewind() {
    m_pending = cv::Mat();
    if (m_decoder) {
        const AVStream* stream = m_decoder->input->streams[m_decoder->stream];
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        if (av_seek_frame(m_decoder->input.get(), m_decoder->stream, start, AVSEEK_FLAG_BACKWARD) < 0) {
            m_decoder.reset();
        }
    }
    if (m_decoder) {
        avcodec_flush_buffers(m_decoder->codec.get());
        m_decoder->inputDone = false;
        return true;
    }
    // A stream that cannot seek is opened afresh.
    return OpenDecoder();
}

}  // namespace velmora
