// libFuzzer target: any byte string as a multi-page TIFF, read page by page
// as the PDF and TIF writers read their inputs (one open file, each page
// reached from the one before), and from memory. Nothing may crash, read out
// of bounds or allocate past the pixel limit.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "output/image_pages.h"
#include "output/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/velmora-fuzz-tif-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    velmora::CImageFilePages pages(path);
    // A few pages in order, then one looked up out of order.
    const int count = pages.Count() < 8 ? pages.Count() : 8;
    for (int index = 0; index < count; ++index) {
        pages.TiffPage(index);
        const cv::Mat page = pages.Page(index, velmora::ImageReadMode::kColor);
        if (!page.empty() && page.channels() != 3) std::abort();
    }
    if (count > 1) pages.Page(count / 2, velmora::ImageReadMode::kUnchanged);
    cv::Mat out;
    velmora::DecodeTiffPage(data, size, 1, velmora::ImageReadMode::kAnyColor, out);
    return 0;
}
