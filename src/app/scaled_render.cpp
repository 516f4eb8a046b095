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

// The picture part as BGRA: OpenCV's bilinear and nearest resizing of four
// channels runs about three times as fast as of three, more than paying for
// the conversion of the (already reduced) part.
const cv::Mat& ToBgra(const cv::Mat& part, cv::Mat& buffer) {
    switch (part.channels()) {
        case 1:
            cv::cvtColor(part, buffer, cv::COLOR_GRAY2BGRA);
            return buffer;
        case 3:
            cv::cvtColor(part, buffer, cv::COLOR_BGR2BGRA);
            return buffer;
        default:
            return part;
    }
}

// Copies the part of `scaled` at `offset` of the target's size into the
// target; pixels past the edge repeat the edge.
void CopyRegion(const cv::Mat& scaled, cv::Point offset, cv::Mat& target) {
    const cv::Rect wanted(offset, target.size());
    const cv::Rect available = wanted & cv::Rect(0, 0, scaled.cols, scaled.rows);
    if (available == wanted) {
        scaled(wanted).copyTo(target);
        return;
    }
    if (available.empty()) {
        target.setTo(cv::Scalar::all(0));
        return;
    }
    cv::Mat padded;
    cv::copyMakeBorder(scaled(available), padded, available.y - wanted.y,
                       wanted.br().y - available.br().y, available.x - wanted.x,
                       wanted.br().x - available.br().x, cv::BORDER_REPLICATE);
    padded.copyTo(target);
}

// Resizes the BGRA part to `size`; straight into the target when it is
// exactly the region, else through a buffer and the cut at `offset`.
void ResizeInto(const cv::Mat& bgra, cv::Size size, cv::Point offset, int interpolation,
                cv::Mat& target, cv::Mat& buffer) {
    if (size == target.size() && offset == cv::Point(0, 0)) {
        cv::resize(bgra, target, size, 0, 0, interpolation);
        return;
    }
    cv::resize(bgra, buffer, size, 0, 0, interpolation);
    CopyRegion(buffer, offset, target);
}

// Pixel repetition by an integer factor, blocks aligned to the picture.
bool Enlarge(const cv::Mat& source, int factor, const cv::Rect& region, cv::Mat& target,
             RenderBuffers& buffers) {
    const int x0 = region.x / factor;
    const int y0 = region.y / factor;
    const int x1 = std::min(source.cols, (region.x + region.width + factor - 1) / factor);
    const int y1 = std::min(source.rows, (region.y + region.height + factor - 1) / factor);
    if (x1 <= x0 || y1 <= y0) return false;
    const cv::Mat& part = ToBgra(source(cv::Rect(x0, y0, x1 - x0, y1 - y0)), buffers.reduced);
    ResizeInto(part, cv::Size(part.cols * factor, part.rows * factor),
               {region.x - x0 * factor, region.y - y0 * factor}, cv::INTER_NEAREST, target,
               buffers.scaled);
    return true;
}

// Any other scale: box reduction by k (a power of two), then bilinear.
bool Resample(const cv::Mat& source, double scale, int k, const cv::Rect& region, cv::Mat& target,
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
    if (x1 <= x0 || y1 <= y0) return false;
    cv::Mat part = source(cv::Rect(x0, y0, x1 - x0, y1 - y0));
    if (k > 1) {
        cv::resize(part, buffers.padded, cv::Size(part.cols / k, part.rows / k), 0, 0,
                   cv::INTER_AREA);
        part = buffers.padded;
    }
    const cv::Mat& bgra = ToBgra(part, buffers.reduced);
    const double step = scale * k;
    const cv::Size size(std::max(1, cvRound(bgra.cols * step)),
                        std::max(1, cvRound(bgra.rows * step)));
    const cv::Point offset(cvRound(region.x - x0 * scale), cvRound(region.y - y0 * scale));
    ResizeInto(bgra, size, offset, cv::INTER_LINEAR, target, buffers.scaled);
    return true;
}

}  // namespace

bool RenderScaled(const cv::Mat& source, double scale, const cv::Rect& region, cv::Mat& target,
                  RenderBuffers& buffers) {
    if (!Supported(source) || region.width <= 0 || region.height <= 0 || region.x < 0 ||
        region.y < 0 || !(scale > 0)) {
        return false;
    }
    try {
        target.create(region.height, region.width, CV_8UC4);
        if (scale == 1.0) {
            const cv::Rect inside = region & cv::Rect(0, 0, source.cols, source.rows);
            if (inside != region) {
                CopyRegion(ToBgra(source, buffers.reduced), region.tl(), target);
                return true;
            }
            const cv::Mat part = source(region);
            if (part.channels() == 4) {
                part.copyTo(target);
            } else {
                cv::cvtColor(part, target,
                             part.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
            }
            return true;
        }
        if (scale > 1.0 && scale == std::floor(scale)) {
            return Enlarge(source, static_cast<int>(scale), region, target, buffers);
        }
        int k = 1;
        while (scale * k * 2 <= 1.0) k *= 2;
        // A sliver narrower than one block: no reduction step.
        return Resample(source, scale, k, region, target, buffers) ||
               (k > 1 && Resample(source, scale, 1, region, target, buffers));
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace velmora
