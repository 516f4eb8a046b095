#include "output/image_pages.h"

#include <fstream>
#include <iterator>
#include <vector>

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
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    cv::Mat page;
    if (DecodeTiffPage(bytes.data(), bytes.size(), index, mode, page) != DecodeStatus::kDecoded) {
        return {};
    }
    return page;
}

}  // namespace velmora
