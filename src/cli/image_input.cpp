#include "cli/image_input.h"
#include "output/image_file.h"


namespace velmora::cli {

cv::Mat ReadFrame(const std::string& path, const char* command, std::ostream& err) {
    cv::Mat frame = ReadImageFile(path, ImageReadMode::kColor);
    if (frame.empty()) err << "velmora-cli " << command << ": cannot read image '" << path << "'\n";
    return frame;
}

}  // namespace velmora::cli
