#pragma once

#include <optional>

#include <opencv2/core.hpp>

#include "capture/frame_source.h"

namespace velmora {

// A still image standing in for a camera's newest frame, with the crop
// editor's rectangle given by the caller.
class CStillImageSource : public IFrameSource {
public:
    CStillImageSource(cv::Mat frame, std::optional<IntRect> cropRectangle)
        : m_frame(std::move(frame)), m_cropRectangle(cropRectangle) {}

    cv::Mat GetCurrentFrame() override { return m_frame.clone(); }
    std::optional<IntRect> CropRectangle() override { return m_cropRectangle; }
    cv::Size RequestedSize() override { return m_frame.size(); }

private:
    cv::Mat m_frame;
    std::optional<IntRect> m_cropRectangle;
};

}  // namespace velmora
