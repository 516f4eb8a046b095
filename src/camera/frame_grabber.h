#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "camera/camera_backend.h"

namespace velmora {

// How the preview worker reads the newest raw frame.
class IGrabData {
public:
    virtual ~IGrabData() = default;
    // Copies the newest frame into the buffer (resized as needed) with its
    // format; false when no frame has arrived yet.
    virtual bool GetFrame(std::vector<uint8_t>& buffer, StreamFormat& format) = 0;
};

// Keeps a copy of each frame the streaming thread delivers and wakes the
// preview worker. The streaming thread only copies here, so a slow preview
// never holds the camera up.
class CFrameGrabber : public IGrabData {
public:
    // Called after every stored frame, from the streaming thread.
    void SetFrameReceiver(std::function<void()> receiver);
    // Streaming thread: store a copy of the frame.
    void OnFrame(const RawFrameView& frame);
    bool GetFrame(std::vector<uint8_t>& buffer, StreamFormat& format) override;
    // Forgets the stored frame (a rebuilt stream starts empty).
    void Clear();

private:
    // The filter lock: guards the frame store, its format and the receiver.
    // Taken after the preview lock when both are held.
    std::mutex m_filterMutex;
    std::vector<uint8_t> m_store;
    StreamFormat m_format;
    bool m_hasFrame = false;
    std::function<void()> m_receiver;
};

}  // namespace velmora
