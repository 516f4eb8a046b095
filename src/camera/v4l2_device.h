#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "camera/camera_backend.h"
#include "camera/snapshot_button.h"

namespace velmora {

// A V4L2 capture device through libv4l2 with its format conversion switched
// off: the camera's own YUYV and MJPG capabilities are offered, frames are
// streamed through mmap buffers and handed on untouched.
class CV4l2Device : public ICameraBackend {
public:
    // Opens the node; nullptr (errno logged) when it cannot be opened or is
    // not a capture device. The snapshot button's input device may be "".
    static std::unique_ptr<CV4l2Device> Open(const std::string& node,
                                             const std::string& inputDevice);
    ~CV4l2Device() override;

    std::vector<StreamFormat> Formats() override;
    bool SetFormat(const StreamFormat& format) override;
    StreamFormat CurrentFormat() override;
    double FramesPerSecond() override;
    double MaxFramesPerSecond(const StreamFormat& format) override;
    bool StartStreaming(RawFrameSink frames, DeviceLostSink lost) override;
    void StopStreaming() override;
    std::optional<PropertyRange> QueryProperty(CameraProperty property) override;
    std::optional<PropertyValue> ReadProperty(CameraProperty property) override;
    bool WriteProperty(CameraProperty property, int value, bool automatic) override;
    bool StartSnapshotButton(SnapshotSink pressed) override;
    void StopSnapshotButton() override;
    std::vector<CameraControl> ListControls() override;
    bool SetControl(uint32_t id, int value) override;

private:
    struct MappedBuffer {
        void* start = nullptr;
        size_t length = 0;
    };

    CV4l2Device(CUniqueFd fd, std::string node, std::string inputDevice);
    // ioctl through libv4l2, retried on EINTR; false with errno logged.
    bool Ioctl(unsigned long request, void* argument, const char* what, bool quiet = false);
    bool MapBuffers();
    void UnmapBuffers();
    void StreamLoop(std::stop_token stop, RawFrameSink frames, DeviceLostSink lost);

    CUniqueFd m_fd;
    CUniqueFd m_wake;  // eventfd that interrupts the streaming poll()
    std::string m_node;
    std::string m_inputDevice;
    StreamFormat m_format;
    std::vector<MappedBuffer> m_buffers;
    std::jthread m_streamThread;
    CSnapshotButton m_button;
};

}  // namespace velmora
