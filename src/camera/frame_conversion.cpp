/*
 * Turns raw camera frames into BGR pictures: YUYV is colour-converted, BGR24 copied, MJPG decoded
 * as an image. The reduced variant accepts scales of 1, 2, 4 or 8, decodes MJPG directly at that
 * scale and otherwise converts in full and shrinks. OpenCV errors are logged and reported as
 * false.
 */
#include "camera/frame_conversion.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "base/log.h"
#include "output/image_file.h"
#include "output/jpeg_decoder.h"

namespace velmora {

bool ConvertToBgr(const std::vector<uint8_t>& raw, const StreamFormat& format, cv::Mat& bgr) {
    try {
        // Multiplied as size_t so large sides cannot overflow int.
        const size_t pixels =
            static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
        switch (format.pixelFormat) {
            case PixelFormat::Yuyv: {
                // YUYV packs two bytes per pixel: 640x480 needs at least 614,400 bytes; extra
                // bytes are ignored.
                if (format.width <= 0 || format.height <= 0 || raw.size() < pixels * 2)
                    return false;
                // Wraps the raw bytes without copying; cvtColor writes the result into bgr.
                cv::Mat yuyv(format.height, format.width, CV_8UC2,
                             const_cast<uint8_t*>(raw.data()));
                cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
                return true;
            }
            case PixelFormat::Bgr24: {
                if (format.width <= 0 || format.height <= 0 || raw.size() < pixels * 3)
                    return false;
                cv::Mat(format.height, format.width, CV_8UC3, const_cast<uint8_t*>(raw.data()))
                    .copyTo(bgr);
                return true;
            }
            case PixelFormat::Mjpg: {
                cv::Mat decoded = DecodeImage(raw.data(), raw.size(), ImageReadMode::kColor);
                if (decoded.empty()) return false;  // a torn frame: wait for the next
                bgr = decoded;
                return true;
            }
        }
    } catch (const cv::Exception& exception) {
        LogDiagnostic(std::string("frame conversion failed: ") + exception.what());
    }
    // Reached after a caught OpenCV error or for a pixel format the switch has no case for.
    return false;
}

cv::Size ReducedSize(cv::Size frame, int denominator) {
    const int d = std::max(1, denominator);
    // Rounded up: 641 by 2 gives 321; a denominator below 1 counts as 1.
    return {(frame.width + d - 1) / d, (frame.height + d - 1) / d};
}

bool ConvertToBgrReduced(const std::vector<uint8_t>& raw, const StreamFormat& format,
                         int denominator, cv::Mat& bgr) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return false;
    if (denominator == 1) return ConvertToBgr(raw, format, bgr);
    try {
        if (format.pixelFormat == PixelFormat::Mjpg) {
            // A torn frame fails here as it would whole: wait for the next.
            return DecodeJpegReduced(raw.data(), raw.size(), denominator, true, bgr) ==
                   DecodeStatus::kDecoded;
        }
        cv::Mat whole;
        if (!ConvertToBgr(raw, format, whole)) return false;
        // INTER_AREA averages the dropped pixels instead of sampling them.
        cv::resize(whole, bgr, ReducedSize(whole.size(), denominator), 0, 0, cv::INTER_AREA);
        return true;
    } catch (const cv::Exception& exception) {
        LogDiagnostic(std::string("frame conversion failed: ") + exception.what());
    }
    return false;
}

}  // namespace velmora
