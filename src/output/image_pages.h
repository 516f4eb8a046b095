#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "output/image_file.h"

namespace velmora {

// How many pages (images) the file holds: every directory of a TIFF, one for
// any other image file; 0 when it cannot be an image (missing, a folder,
// empty, damaged, above the pixel limit).
int ImageFilePageCount(const std::string& path);

// Page `index` (from 0) of the file, as ReadImageFile reads a file's first
// page; empty when there is no such page or it cannot be decoded.
cv::Mat ReadImageFilePage(const std::string& path, int index, ImageReadMode mode);

}  // namespace velmora
