/*
 * Two independent clean-ups of 8-bit page images, each returning a new image: NormalizeBrightness
 * rescales the whole page from statistics of its paper, and RemoveShadow subtracts an estimated
 * background from paper pixels while leaving ink as it was. Both hand back the input unchanged for
 * an empty or non-8-bit page and whenever OpenCV throws.
 */
#include "capture/image_process.h"

#include <vector>

#include <opencv2/imgproc.hpp>

#include "capture/binarize.h"
#include "capture/reduce.h"

namespace velmora {

cv::Mat CImageProcess::NormalizeBrightness(const cv::Mat& page, int target) {
    if (page.empty() || page.depth() != CV_8U) return page;
    try {
        cv::Mat grey;
        if (page.channels() >= 2) {
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        } else {
            grey = page.clone();
        }
        // Otsu and the statistics run on ReduceBy's result at 0.2, not on the full page; only the
        // gain they yield is applied to the full page.
        const cv::Mat small = ReduceBy(grey, 0.2);
        // The brighter Otsu class is the paper.
        cv::Mat paper;
        cv::threshold(small, paper, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::Scalar mean, stddev;
        cv::meanStdDev(small, mean, stddev, paper);
        const double m = mean[0], d = stddev[0];
        // No paper pixel at all (an all-black page) leaves nothing to scale by.
        if (m > target || m + d <= 0) return page;
        cv::Mat out;
        // The gain maps the paper's mean plus one standard deviation onto target, and convertTo
        // saturates at 255. Example: m 180, d 20, target 230 gives 1.15, lifting the paper mean to
        // 207.
        page.convertTo(out, -1, target / (m + d));
        return out;
    } catch (const cv::Exception&) {
        return page;
    }
}

cv::Mat CImageProcess::RemoveShadow(const cv::Mat& page, int chroma) {
    if (page.empty() || page.depth() != CV_8U) return page;
    if (chroma < 0 || chroma > 255) chroma = 50;
    try {
        const bool colour = page.channels() >= 2;
        std::vector<cv::Mat> hsv;
        cv::Mat work;
        if (colour) {
            std::vector<cv::Mat> bgr;
            cv::split(page, bgr);
            cv::Mat channelMin;
            cv::min(bgr[0], bgr[1], channelMin);
            cv::min(channelMin, bgr[2], channelMin);
            cv::Mat converted;
            cv::cvtColor(page, converted, cv::COLOR_BGR2HSV);
            cv::split(converted, hsv);
            cv::Mat spread, coloured;
            // V is the largest channel, so V minus the smallest channel is the pixel's channel
            // spread. Example: (200,190,185) spreads 15, under the default 50, so its hue and
            // saturation are zeroed below.
            cv::absdiff(hsv[2], channelMin, spread);
            cv::threshold(spread, coloured, chroma, 255, cv::THRESH_BINARY);
            // Weakly coloured pixels (paper, shadow) become neutral grey.
            cv::bitwise_and(hsv[0], coloured, hsv[0]);
            cv::bitwise_and(hsv[1], coloured, hsv[1]);
            work = hsv[2];
        } else {
            work = page.clone();
        }

        // A median with a 21 aperture on the reduced copy, resized back to work's size, gives a
        // per-pixel background level.
        cv::Mat background = ReduceBy(work, 0.2);
        cv::medianBlur(background, background, 21);
        cv::resize(background, background, work.size(), 0, 0, cv::INTER_LINEAR);

        cv::Mat paper;
        // 255 marks pixels above their 15x15 Gaussian-weighted neighbourhood mean minus 10, taken
        // as paper; darker pixels count as ink.
        cv::adaptiveThreshold(work, paper, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              15, 10);
        ClearBorderDark(paper);

        // Paper is lifted so the background lands on 245; ink keeps its value.
        cv::Mat corrected;
        // Saturated work minus background plus 245. Example: 148 under a background of 150 becomes
        // 243, and 180 under 190 becomes 235.
        cv::addWeighted(work, 1, background, -1, 245, corrected);
        cv::Mat lifted, ink, inverse;
        cv::bitwise_and(corrected, paper, lifted);
        cv::bitwise_not(paper, inverse);
        cv::bitwise_and(work, inverse, ink);
        cv::Mat flattened;
        cv::add(lifted, ink, flattened);

        if (!colour) return flattened;
        hsv[2] = flattened;
        cv::Mat merged, out;
        cv::merge(hsv, merged);
        cv::cvtColor(merged, out, cv::COLOR_HSV2BGR);
        return out;
    } catch (const cv::Exception&) {
        return page;
    }
}

}  // namespace velmora
