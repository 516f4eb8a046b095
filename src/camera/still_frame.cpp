/*
 * Holds one frame either as a finished picture or as raw camera bytes. The first Picture call
 * converts the bytes to BGR, crops and rotates them under the mutex, then frees them. Every later
 * caller gets a cv::Mat header sharing that same buffer.
 */
#include "camera/still_frame.h"

#include "camera/frame_conversion.h"
#include "camera/preview_stages.h"

namespace velmora {

CStillFrame::CStillFrame(cv::Mat picture) : m_picture(std::move(picture)) {}

CStillFrame::CStillFrame(std::vector<uint8_t> raw, StreamFormat format, CropMargins margins,
                         int rotation)
    : m_pending(true),
      m_raw(std::move(raw)),
      m_format(format),
      m_margins(margins),
      m_rotation(rotation) {}

cv::Mat CStillFrame::Picture() {
    std::lock_guard lock(m_mutex);
    if (!m_pending) return m_picture;
    m_pending = false;
    cv::Mat bgr;
    if (ConvertToBgr(m_raw, m_format, bgr)) {
        const cv::Rect crop = CropRect(bgr.size(), m_margins);
        if (m_rotation == 0 && crop.size() == bgr.size()) {
            m_picture = bgr;  // nothing to cut or turn: no second copy
        } else {
            RotateInto(bgr(crop), m_rotation, m_picture);
        }
    }
    // The raw bytes are dropped even when conversion failed, so a frame that does not decode stays
    // empty for every later reader.
    m_raw = {};
    return m_picture;
}

bool CStillFrame::IsDecoded() {
    std::lock_guard lock(m_mutex);
    return !m_pending;
}

}  // namespace velmora
