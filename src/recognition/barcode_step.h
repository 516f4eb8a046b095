#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/message_sink.h"
#include "output/system_settings.h"

namespace velmora {

// The barcode step of saving a capture, run when barcode recognition is on.
// Reads every page's codes; in merge or document mode it collects the codes
// usable as names into `barcodeNames`; otherwise it writes the codes as a
// JSON text file beside the pages or makes the first code the file name.
// Returns the base path the pages are to be saved under.
std::string RunBarcodeStep(const SystemSettings& settings, const std::vector<cv::Mat>& pages,
                           const std::string& basePath, std::vector<std::string>& barcodeNames,
                           const MessageSink& showMessage);

}  // namespace velmora
