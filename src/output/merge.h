#pragma once

#include <string>

#include "output/system_settings.h"

namespace velmora {

// Joins two image files on a white background, one above the other (both
// left-aligned) or side by side (both top-aligned), `gap` white pixels apart.
// Colour mode 0 gives a 3-channel JPEG (base path + ".jpg"), 1 a grey JPEG,
// 2 an Otsu-binarised Group 4 TIF (base path + ".tif"), written with the
// resolution and quality of `settings`. Returns the written path, or "" when
// an input could not be loaded or the result was not written completely.
std::string MergeImages(const SystemSettings& settings, const std::string& fileA,
                        const std::string& fileB, const std::string& basePath, ColorMode colourMode,
                        int gap, bool oneAboveOther);

}  // namespace velmora
