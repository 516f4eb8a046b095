#include "app/scaled_render.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

bool Supported(const cv::Mat& image) {
    return !image.empty() && image.depth() == CV_8U &&
           (image.channels() == 1 || image.channels() == 3 || image.channels() == 4);
}

// Whole k x k blocks of source pixels, averaged; k = 1 hands the region on.
cv::Mat Reduce(const cv::Mat& region, int k, cv::Mat& buffer) {
    if (k == 1) return region;
    cv::resize(region, buffer, cv::Size(region.cols / k, region.rows / k), 0, 0, cv::INTER_AREA);
    return buffer;
}

// The part of the scaled picture starting at `offset`, of the region's size;
// pixels past the picture's edge repeat the edge.
cv::Mat CutRegion(const cv::Mat& scaled, cv::Point offset, cv::Size size, cv::Mat& buffer) {
    const cv::Rect wanted(offset, size);
    const cv::Rect available = wanted & cv::Rect(0, 0, scaled.cols, scaled.rows);
    if (available == wanted) return scaled(wanted);
    if (available.empty()) return {};
    cv::copyMakeBorder(scaled(available), buffer, available.y - wanted.y,
                       wanted.br().y - available.br().y, available.x - wanted.x,
                       wanted.br().x - available.br().x, cv::BORDER_REPLICATE);
    return buffer;
}

// Pixel repetition by an integer factor, blocks aligned to the picture.
cv::Mat Enlarge(const cv::Mat& source, int factor, const cv::Rect& region, RenderBuffers& buffers) {
    const int x0 = region.x / factor;
    const int y0 = region.y / factor;
    const int x1 = std::min(source.cols, (region.x + region.width + factor - 1) / factor);
    const int y1 = std::min(source.rows, (region.y + region.height + factor - 1) / factor);
    if (x1 <= x0 || y1 <= y0) return {};
    const cv::Mat part = source(cv::Rect(x0, y0, x1 - x0, y1 - y0));
    cv::resize(part, buffers.scaled, cv::Size(part.cols * factor, part.rows * factor), 0, 0,
               cv::INTER_NEAREST);
    return CutRegion(buffers.scaled, {region.x - x0 * factor, region.y - y0 * factor},
                     region.size(), buffers.padded);
}

// Any other scale: box reduction by k (a power of two), then bilinear.
cv::Mat Resample(const cv::Mat& source, double scale, int k, const cv::Rect& region,
                 RenderBuffers& buffers) {
    // Source pixels under the region, one more on each side for the
    // bilinear step, whole blocks of k.
    int x0 = std::max(0, static_cast<int>(std::floor(region.x / scale)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(region.y / scale)) - 1);
    x0 -= x0 % k;
    y0 -= y0 % k;
    int x1 =
        std::min(source.cols, static_cast<int>(std::ceil((region.x + region.width) / scale)) + 1);
    int y1 =
        std::min(source.rows, static_cast<int>(std::ceil((region.y + region.height) / scale)) + 1);
    x1 = x0 + (x1 - x0) / k * k;
    y1 = y0 + (y1 - y0) / k * k;
    if (x1 <= x0 || y1 <= y0) return {};
    const cv::Mat reduced = Reduce(source(cv::Rect(x0, y0, x1 - x0, y1 - y0)), k, buffers.reduced);
    const double step = scale * k;
    const cv::Size size(std::max(1, cvRound(reduced.cols * step)),
                        std::max(1, cvRound(reduced.rows * step)));
    cv::resize(reduced, buffers.scaled, size, 0, 0, cv::INTER_LINEAR);
    const cv::Point offset(cvRound(region.x - x0 * scale), cvRound(region.y - y0 * scale));
    return CutRegion(buffers.scaled, offset, region.size(), buffers.padded);
}

}  // namespace

bool RenderScaled(const cv::Mat& source, double scale, const cv::Rect& region, cv::Mat& target,
                  RenderBuffers& buffers) {
    if (!Supported(source) || region.width <= 0 || region.height <= 0 || region.x < 0 ||
        region.y < 0 || !(scale > 0)) {
        return false;
    }
    try {
        cv::Mat part;
        if (scale == 1.0) {
            part = CutRegion(source, region.tl(), region.size(), buffers.padded);
        } else if (scale > 1.0 && scale == std::floor(scale)) {
            part = Enlarge(source, static_cast<int>(scale), region, buffers);
        } else {
            int k = 1;
            while (scale * k * 2 <= 1.0) k *= 2;
            part = Resample(source, scale, k, region, buffers);
            // A sliver narrower than one block: no reduction step.
            if (part.empty() && k > 1) part = Resample(source, scale, 1, region, buffers);
        }
        if (part.empty()) return false;
        target.create(region.height, region.width, CV_8UC4);
        switch (part.channels()) {
            case 1:
                cv::cvtColor(part, target, cv::COLOR_GRAY2BGRA);
                break;
            case 3:
                cv::cvtColor(part, target, cv::COLOR_BGR2BGRA);
                break;
            default:
                part.copyTo(target);
                break;
        }
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace velmora
