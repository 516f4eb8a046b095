#pragma once

#include <memory>
#include <string>

#include "recognition/ocr_interface.h"

namespace velmora {

// Reads the template's first record to pick the classifier ("NEW" → multi
// template, "NEW:MQDF" or "NEW:RLDA_PLUS_MQDF" → MQDF), then loads it.
// Null when the file cannot be opened, does not start with a known header
// token, or the classifier refuses it.
std::unique_ptr<COCRInterface> LoadClassifier(const std::string& path);

}  // namespace velmora
