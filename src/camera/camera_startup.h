#pragma once

#include <memory>
#include <string>

#include "base/message_sink.h"
#include "camera/camera_models.h"
#include "camera/capture_device.h"
#include "camera/oem_profile.h"
#include "output/system_settings.h"

namespace velmora {

// data.dat as the data locator finds it; "" when none exists.
std::string DefaultProfilePath();

// Makes a virtual camera part of every later enumeration. An empty source
// plays the bundled sample scenes.
void AddVirtualCamera(const std::string& source);

// Why the document camera did not start.
enum class CameraStartFailure {
    kNone,
    kNoCamera,  // none of the profile's cameras answers
    kBusy,      // it answers, but its stream does not start (another program)
    kNoSize,    // the model has no size stored and no defaults
};

// The document camera started the way the program starts it.
struct DocumentCameraStart {
    std::unique_ptr<CCaptureDevice> camera;  // null when start-up failed
    CameraStartFailure failure = CameraStartFailure::kNone;
    std::string error;  // the operator's message on failure
};

// Picks the camera pair from the profile's table and applies the model
// defaults to `settings` (the identity too). "" on success, otherwise the
// operator's message: start-up ends without a camera.
std::string SelectStationCameras(const COemProfile& profile, SystemSettings& settings);

// Builds the document camera of the identity in `settings` (chosen by
// SelectStationCameras) at the stored size with the snapshot button when
// IMAGE/CHANNELS is on, sets the model index, runs it, and applies the
// stored margins, rotation, outline (crop mode 1) and exposure.
DocumentCameraStart StartSelectedDocumentCamera(SystemSettings& settings,
                                                CameraEventSink events = {},
                                                MessageSink messages = {});

// Both steps at once: picks the camera pair from the profile's table, applies the model
// defaults to `settings` (and the identity and model index), builds the
// document camera at the stored size with the snapshot button when
// IMAGE/CHANNELS is on, runs it, and applies the stored margins, rotation,
// outline (crop mode 1) and exposure.
DocumentCameraStart StartDocumentCamera(const COemProfile& profile, SystemSettings& settings,
                                        CameraEventSink events = {}, MessageSink messages = {});

// The stored exposure handed to the camera: automatic (a value past the
// range) or the stored manual value.
void ApplyStoredExposure(CCaptureDevice& camera, const SystemSettings& settings);

}  // namespace velmora
