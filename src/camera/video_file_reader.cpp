/*
 * Wraps an FFmpeg module decoder for one file. Open finds the module, opens the decoder and
 * decodes one picture into m_pending, so a file that yields nothing is rejected up front. The
 * first Read then hands over that picture before decoding further. Rewind seeks the decoder back
 * or opens it again.
 */
#include "camera/video_file_reader.h"

#include "base/log.h"

namespace velmora {

std::unique_ptr<CVideoFileReader> CVideoFileReader::Open(const std::string& path,
                                                         FfmpegModuleSource moduleSource) {
    const CFfmpegModule* module = moduleSource ? moduleSource() : nullptr;
    if (!module) {
        LogDiagnostic("video " + path + ": the FFmpeg module is not available");
        return nullptr;
    }
    std::unique_ptr<CVideoFileReader> reader(new CVideoFileReader(path, *module));
    if (!reader->OpenDecoder()) {
        return nullptr;
    }
    try {
        // Read fills m_pending here: m_pending is still empty, so the call takes the decoder path
        // and assigns its result to the same Mat.
        if (!reader->Read(reader->m_pending) || reader->m_pending.empty()) {
            LogDiagnostic("video " + path + ": no picture could be decoded");
            return nullptr;
        }
    } catch (const cv::Exception& exception) {
        LogDiagnostic("video " + path + ": " + exception.what());
        return nullptr;
    }
    return reader;
}

CVideoFileReader::CVideoFileReader(std::string path, const CFfmpegModule& module)
    : m_path(std::move(path)), m_module(module) {}

CVideoFileReader::~CVideoFileReader() = default;

bool CVideoFileReader::OpenDecoder() {
    m_decoder = m_module.OpenVideo(m_path);
    return m_decoder != nullptr;
}

bool CVideoFileReader::Read(cv::Mat& bgr) {
    if (!m_pending.empty()) {
        bgr = m_pending;
        m_pending = cv::Mat();
        return true;
    }
    if (!m_decoder) {
        return false;
    }
    cv::Mat picture;
    if (!m_module.Table().readVideo(m_decoder.get(), &picture)) {
        return false;
    }
    bgr = picture;
    return true;
}

bool CVideoFileReader::Rewind() {
    m_pending = cv::Mat();
    if (m_decoder && m_module.Table().rewindVideo(m_decoder.get())) {
        return true;
    }
    // A stream that cannot seek is opened afresh.
    m_decoder.reset();
    return OpenDecoder();
}

}  // namespace velmora
