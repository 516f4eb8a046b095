#include "cli/image_input.h"

#include <opencv2/imgcodecs.hpp>

namespace velmora::cli {

cv::Mat ReadFrame(const std::string& path, const char* command, std::ostream& err) {
    cv::Mat frame;
    try {
        frame = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // A decoder that throws on a damaged file counts as unreadable.
        frame.release();
    }
    if (frame.empty()) err << "velmora-cli " << command << ": cannot read image '" << path << "'\n";
    return frame;
}

}  // namespace velmora::cli
