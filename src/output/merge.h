#pragma once

#include <string>

#include "base/atomic_file.h"
#include "output/system_settings.h"

namespace velmora {

// Joins two image files on a white background, one above the other (both
// left-aligned) or side by side (both top-aligned), `gap` white pixels apart.
// Colour mode 0 gives a 3-channel JPEG (base path + ".jpg"), 1 a grey JPEG,
// 2 an Otsu-binarised Group 4 TIF (base path + ".tif"), written with the
// resolution and quality of `settings`. `clash` says whether the result may
// replace a file of its name. Returns the written path, or "" when an input
// could not be loaded, the result would exceed the image limits or it was
// not written completely; `why` then says which.
std::string MergeImages(const SystemSettings& settings, const std::string& fileA,
                        const std::string& fileB, const std::string& basePath, ColorMode colourMode,
                        int gap, bool oneAboveOther, NameClash clash, std::string* why = nullptr);

}  // namespace velmora
