#include "output/image_pages.h"

#include <tiffio.h>

#include "output/image_probe.h"
#include "output/tiff_codec.h"

namespace velmora {

int ImageFilePageCount(const std::string& path) {
    const ImageFileInfo info = ProbeImageFile(path);
    return info.problem == ImageFileProblem::kNone ? info.pages : 0;
}

cv::Mat ReadImageFilePage(const std::string& path, int index, ImageReadMode mode) {
    if (index == 0) return ReadImageFile(path, mode);
    // Later pages exist only in TIFFs; their directories were checked against
    // the pixel limit by the page count, and the decoder checks again.
    return CImageFilePages(path).Page(index, mode);
}

CImageFilePages::CImageFilePages(std::string path) : m_path(std::move(path)) {
    const ImageFileInfo info = ProbeImageFile(m_path);
    m_count = info.problem == ImageFileProblem::kNone ? info.pages : 0;
    m_tiff = m_count > 0 && info.format == "TIFF";
}

TIFF* CImageFilePages::TiffPage(int index) {
    if (!m_tiff || index < 0 || index >= m_count) return nullptr;
    if (!m_handle) {
        m_handle = OpenTiffFile(m_path, "r");
        if (!m_handle) return nullptr;
        m_current = 0;
    }
    if (index == m_current) return m_handle.get();
    // The next page follows from the one before; any other is looked up
    // from the start.
    const bool reached = index == m_current + 1
                             ? TIFFReadDirectory(m_handle.get()) == 1
                             : TIFFSetDirectory(m_handle.get(), static_cast<tdir_t>(index)) == 1;
    if (!reached) {
        m_handle.reset();
        m_current = -1;
        return nullptr;
    }
    m_current = index;
    return m_handle.get();
}

cv::Mat CImageFilePages::Page(int index, ImageReadMode mode) {
    if (index < 0 || index >= m_count) return {};
    // The first page as any reader of the file sees it.
    if (index == 0) return ReadImageFile(m_path, mode);
    cv::Mat page;
    if (DecodeTiffDirectory(TiffPage(index), mode, page) != DecodeStatus::kDecoded) return {};
    return page;
}

}  // namespace velmora
