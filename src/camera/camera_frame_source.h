#pragma once

#include <optional>

#include "camera/capture_device.h"
#include "capture/frame_source.h"

namespace velmora {

// A running camera as the capture commands see it: its current frame and
// requested size. The crop editor's rectangle belongs to the preview
// canvas; a front end without one passes the rectangle it has, if any.
class CCameraFrameSource : public IFrameSource {
public:
    explicit CCameraFrameSource(CCaptureDevice& camera,
                                std::optional<IntRect> cropRectangle = std::nullopt)
        : m_camera(camera), m_cropRectangle(cropRectangle) {}

    cv::Mat GetCurrentFrame() override { return m_camera.GetCurrentFrame(); }
    std::optional<IntRect> CropRectangle() override { return m_cropRectangle; }
    cv::Size RequestedSize() override { return m_camera.GetSize(); }

private:
    CCaptureDevice& m_camera;
    std::optional<IntRect> m_cropRectangle;
};

}  // namespace velmora
