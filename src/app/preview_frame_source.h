#pragma once

#include "app/object_container.h"
#include "camera/capture_device.h"
#include "capture/frame_source.h"

namespace velmora {

// A running camera with its preview canvas as a capture sees it: the
// camera's newest frame and the canvas's crop rectangle (all zero unless the
// operator drew one in custom-rectangle mode). Read on the UI thread, when a
// capture command begins.
class CPreviewFrameSource : public IFrameSource {
public:
    CPreviewFrameSource(CCaptureDevice& camera, const CObjectContainer& canvas)
        : m_camera(camera), m_canvas(canvas) {}

    cv::Mat GetCurrentFrame() override { return m_camera.GetCurrentFrame(); }
    std::optional<IntRect> CropRectangle() override { return m_canvas.GetCropRectangle(); }
    cv::Size RequestedSize() override { return m_camera.GetSize(); }

private:
    CCaptureDevice& m_camera;
    const CObjectContainer& m_canvas;
};

}  // namespace velmora
