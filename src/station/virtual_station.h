#pragma once

#include <memory>
#include <string>

#include "camera/oem_profile.h"
#include "camera/virtual_camera_config.h"

namespace velmora {

// The remotes of the two virtual cameras of a station run without hardware,
// for pressing their buttons or pulling them out (tests, the smoke run).
struct VirtualStationRemotes {
    std::shared_ptr<CVirtualCameraRemote> document;
    std::shared_ptr<CVirtualCameraRemote> portrait;
};

// Adds a virtual document camera playing `source` ("" = the bundled scenes)
// and the portrait camera the profile pairs with it, so the camera switch
// and the two-camera view work without hardware. The portrait camera plays
// the same source at portrait sizes. Neither reacts to SIGUSR1 itself: the
// station's signal relay presses the snapshot button.
VirtualStationRemotes AddVirtualStationCameras(const COemProfile& profile,
                                               const std::string& source);

}  // namespace velmora
