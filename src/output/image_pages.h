#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "base/tiff_handle.h"
#include "output/image_file.h"

namespace velmora {

// How many pages (images) the file holds: every directory of a TIFF, one for
// any other image file; 0 when it cannot be an image (missing, a folder,
// empty, damaged, above the pixel limit).
int ImageFilePageCount(const std::string& path);

// Page `index` (from 0) of the file, as ReadImageFile reads a file's first
// page; empty when there is no such page or it cannot be decoded.
cv::Mat ReadImageFilePage(const std::string& path, int index, ImageReadMode mode);

// The pages of one image file for a reader that goes through them in order:
// a TIFF is opened once and each page reached from the one before, so a
// document of thousands of pages costs one pass over the file rather than
// one per page.
class CImageFilePages {
public:
    explicit CImageFilePages(std::string path);
    CImageFilePages(const CImageFilePages&) = delete;
    CImageFilePages& operator=(const CImageFilePages&) = delete;

    // As ImageFilePageCount.
    int Count() const { return m_count; }
    // As ReadImageFilePage.
    cv::Mat Page(int index, ImageReadMode mode);
    // The open TIFF standing on page `index`, for readers of its raw rows;
    // null when the file is no TIFF or has no such page. Valid until the
    // next call.
    TIFF* TiffPage(int index);

private:
    std::string m_path;
    int m_count = 0;
    bool m_tiff = false;
    TiffHandle m_handle;
    int m_current = -1;  // the directory m_handle stands on
};

}  // namespace velmora
