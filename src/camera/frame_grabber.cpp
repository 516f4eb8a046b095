/*
 * Holds one copy of the newest camera frame behind a mutex: OnFrame replaces it and then calls the
 * receiver, GetFrame copies it out, Clear empties it. The receiver runs after the lock is
 * released, so it may call GetFrame itself.
 */
#include "camera/frame_grabber.h"

#include <cstring>

namespace velmora {

void CFrameGrabber::SetFrameReceiver(std::function<void()> receiver) {
    std::lock_guard lock(m_filterMutex);
    m_receiver = std::move(receiver);
}

void CFrameGrabber::OnFrame(const RawFrameView& frame) {
    // An empty frame is ignored and the previous one kept.
    if (!frame.data || frame.size == 0) return;
    std::function<void()> receiver;
    {
        std::lock_guard lock(m_filterMutex);
        m_store.resize(frame.size);
        std::memcpy(m_store.data(), frame.data, frame.size);
        m_format = frame.format;
        m_hasFrame = true;
        // Copied under the lock, so a concurrent SetFrameReceiver cannot change it mid-call.
        receiver = m_receiver;
    }
    if (receiver) receiver();
}

bool CFrameGrabber::GetFrame(std::vector<uint8_t>& buffer, StreamFormat& format) {
    std::lock_guard lock(m_filterMutex);
    if (!m_hasFrame) return false;
    buffer.resize(m_store.size());
    std::memcpy(buffer.data(), m_store.data(), m_store.size());
    format = m_format;
    return true;
}

void CFrameGrabber::Clear() {
    std::lock_guard lock(m_filterMutex);
    m_store.clear();
    m_hasFrame = false;
}

}  // namespace velmora
