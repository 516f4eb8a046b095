#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "capture/frame_source.h"
#include "output/system_settings.h"

namespace velmora {

// One camera's part of a capture, copied at the moment of the command.
struct CameraShot {
    cv::Mat frame;                         // the newest frame; may be empty
    std::optional<IntRect> cropRectangle;  // the crop editor's rectangle, if it has one
    cv::Size requestedSize;                // the stream size the camera asked for
};

// What a capture takes from the cameras: only the frames the active mode
// needs. Taking it is cheap (copies under the cameras' locks); the expensive
// processing can then run anywhere, on a worker, while the cameras go on.
struct FrameSnapshot {
    std::optional<CameraShot> document;  // absent without a document camera
    std::optional<CameraShot> portrait;  // absent without a portrait camera or when not needed
    int activeCamera = 0;                // 0 document, 1 portrait
    bool twoCameraView = false;

    bool HasDocumentCamera() const { return document.has_value(); }
};

// The frames of the active camera mode, taken now. Safe on any thread: the
// cameras copy their newest frame under their own locks.
FrameSnapshot TakeFrames(const CameraSet& cameras);

// Runs the snapshot's frames through ProcessFrame with copies of `live`: the
// document pages (with the portrait picture stacked under each in the
// two-camera view) or the portrait page. Empty when there is no frame or no
// camera. Pure: it touches nothing but its arguments.
std::vector<cv::Mat> ProcessFrames(const SystemSettings& live, const FrameSnapshot& frames);

// TakeFrames and ProcessFrames in one go.
std::vector<cv::Mat> GrabPages(const SystemSettings& live, const CameraSet& cameras);

// Scales a document frame to the configured capture size in the frame's own
// orientation (a portrait frame gets the landscape size turned). Returns the
// vertical factor applied (1 when nothing was done), which the crop
// rectangle is scaled by.
double NormalizeFrameSize(cv::Mat& frame, int width, int height);

}  // namespace velmora
