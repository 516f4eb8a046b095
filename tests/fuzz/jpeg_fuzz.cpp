// libFuzzer target: any byte string as a JPEG file, through the one strict
// decode rule every command uses and the check that decides whether a file
// may go into a PDF as it is. Neither may crash, read out of bounds or
// allocate past the pixel limit; a failed decode hands back no pixels and
// says why.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "output/image_file.h"
#include "output/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::IsSoundJpeg(data, size);
    for (const velmora::ImageReadMode mode :
         {velmora::ImageReadMode::kColor, velmora::ImageReadMode::kGrey}) {
        cv::Mat out;
        int orientation = 0;
        std::string why;
        const velmora::DecodeStatus status =
            velmora::DecodeJpeg(data, size, mode, out, orientation, &why);
        if (status == velmora::DecodeStatus::kDecoded && out.empty()) std::abort();
        if (status == velmora::DecodeStatus::kFailed && !out.empty()) std::abort();
        if (orientation < 1 || orientation > 8) std::abort();
        if (status == velmora::DecodeStatus::kFailed && why.empty()) std::abort();
    }
    // The path every command reads through.
    const cv::Mat image = velmora::DecodeImage(data, size, velmora::ImageReadMode::kAnyColor);
    (void)image;
    return 0;
}
