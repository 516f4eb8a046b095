#include "camera/frame_conversion.h"

#include <opencv2/imgproc.hpp>

#include "base/log.h"
#include "output/image_file.h"

namespace velmora {

bool ConvertToBgr(const std::vector<uint8_t>& raw, const StreamFormat& format, cv::Mat& bgr) {
    try {
        const size_t pixels =
            static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
        switch (format.pixelFormat) {
            case PixelFormat::Yuyv: {
                if (format.width <= 0 || format.height <= 0 || raw.size() < pixels * 2)
                    return false;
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
    return false;
}

}  // namespace velmora
