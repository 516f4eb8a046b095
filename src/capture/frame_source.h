#pragma once

#include <optional>

#include <opencv2/core.hpp>

#include "output/system_settings.h"

namespace velmora {

// What a capture needs from one camera: its newest frame, the rectangle of
// its preview's crop editor and the stream size it asked for. A camera with
// its preview implements it; so do a still image and the virtual camera.
class IFrameSource {
public:
    virtual ~IFrameSource() = default;

    // A copy of the newest 3-channel frame, or an empty image.
    virtual cv::Mat GetCurrentFrame() = 0;

    // The crop editor's rectangle in frame coordinates: (0, 0, 0, 0) when it
    // is not in custom-rectangle mode or holds none; nullopt when the camera
    // has no editor at all.
    virtual std::optional<IntRect> CropRectangle() { return std::nullopt; }

    // The stream size the camera was asked for (width, height).
    virtual cv::Size RequestedSize() { return {}; }
};

// The cameras a capture can take pictures from, as the main window holds them.
struct CameraSet {
    IFrameSource* document = nullptr;  // null when no document camera is present
    IFrameSource* portrait = nullptr;  // null when no portrait camera is present
    int activeCamera = 0;              // 0 document, 1 portrait
    bool twoCameraView = false;        // document page with the portrait under it
};

}  // namespace velmora
