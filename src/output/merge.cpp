#include "output/merge.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "output/image_file.h"
#include "output/image_limits.h"
#include "output/image_writer.h"

namespace velmora {

namespace {

// 8-bit images as they are stored: colour as 3 channels, grey and one-bit
// images as one channel (one-bit pixels become 0 and 255).
cv::Mat LoadImage(const std::string& path) {
    cv::Mat image = ReadImageFile(path, ImageReadMode::kAnyColor);
    if (image.channels() == 4) cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
    return image;
}

cv::Mat ToMode(const cv::Mat& image, ColorMode colourMode) {
    if (colourMode == ColorMode::kColor) {
        if (image.channels() == 3) return image;
        // A page saved in grey before the operator switched to colour: its
        // grey value goes into all three channels.
        cv::Mat colour;
        cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
        return colour;
    }
    if (image.channels() == 1) return image;
    cv::Mat grey;
    // The stored channel order goes through the RGB formula as it is, the
    // same grey conversion the capture pipeline uses.
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    if (colourMode == ColorMode::kBlackWhite)
        cv::threshold(grey, grey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return grey;
}

}  // namespace

std::string MergeImages(const SystemSettings& settings, const std::string& fileA,
                        const std::string& fileB, const std::string& basePath, ColorMode colourMode,
                        int gap, bool oneAboveOther, NameClash clash, std::string* why) {
    const auto explain = [why](const std::string& text) {
        if (why != nullptr) *why = text;
        return std::string();
    };
    gap = std::max(gap, 0);
    try {
        // The decoder's own words say why, for a torn or damaged file.
        const auto unreadable = [](const std::string& file) {
            const std::string problem = LastImageReadProblem();
            return "cannot read " + file + (problem.empty() ? "" : ": " + problem);
        };
        const cv::Mat loadedA = LoadImage(fileA);
        if (loadedA.empty()) return explain(unreadable(fileA));
        const cv::Mat loadedB = LoadImage(fileB);
        if (loadedB.empty()) return explain(unreadable(fileB));
        const cv::Mat a = ToMode(loadedA, colourMode);
        const cv::Mat b = ToMode(loadedB, colourMode);

        // In 64 bits: a large gap must not wrap around into a small image.
        const int64_t width =
            oneAboveOther ? std::max(a.cols, b.cols) : int64_t{a.cols} + gap + b.cols;
        const int64_t height =
            oneAboveOther ? int64_t{a.rows} + gap + b.rows : std::max(a.rows, b.rows);
        if (!AcceptableImageSize(width, height)) {
            return explain("the merged image would be " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, above the limit of " +
                           std::to_string(ImagePixelLimit()) + " pixels");
        }
        cv::Mat result(static_cast<int>(height), static_cast<int>(width),
                       colourMode == ColorMode::kColor ? CV_8UC3 : CV_8UC1, cv::Scalar::all(255));
        a.copyTo(result(cv::Rect(0, 0, a.cols, a.rows)));
        const cv::Point originB =
            oneAboveOther ? cv::Point(0, a.rows + gap) : cv::Point(a.cols + gap, 0);
        b.copyTo(result(cv::Rect(originB.x, originB.y, b.cols, b.rows)));

        return colourMode == ColorMode::kBlackWhite
                   ? WriteBilevelTiff(settings, basePath, result, clash, why)
                   : WriteJpeg(settings, basePath, result, clash, why);
    } catch (const cv::Exception&) {
        return explain("the images could not be merged");
    }
}

}  // namespace velmora
