#pragma once

#include <string>
#include <vector>

#include "capture/watermark.h"
#include "output/system_settings.h"

namespace velmora {

// The context of one capture: made by a command, gone when it ends. The
// settings are a copy, so changes to the live record during the capture do
// not reach it; they also carry this capture's crop rectangle.
struct CaptureJob {
    std::vector<std::string> barcodeNames;  // barcode contents usable as names
    SystemSettings settings;
    CWatermark watermark;
};

}  // namespace velmora
