#include "capture/binarize.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "capture/reduce.h"

namespace velmora {

namespace {

// Below this value a pixel counts as ink.
constexpr uchar kDarkLimit = 125;

}  // namespace

cv::Mat Binarize(const cv::Mat& page, int window, int background, double k) {
    if (page.empty() || page.depth() != CV_8U || window <= 0) return {};
    try {
        cv::Mat grey;
        if (page.channels() > 1) {
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        } else {
            grey = page;
        }

        // Background: median of a one-tenth copy, enlarged again. The Otsu
        // level of how far pixels stray from it separates ink from paper
        // texture.
        const cv::Mat small = ReduceBy(grey, 0.1);
        cv::Mat smallBackground;
        cv::medianBlur(small, smallBackground, (background / 20) * 2 + 1);
        cv::Mat deviation;
        cv::absdiff(small, smallBackground, deviation);
        cv::Mat unused;
        const int t = static_cast<int>(
            cv::threshold(deviation, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
        cv::Mat fullBackground;
        cv::resize(smallBackground, fullBackground, grey.size(), 0, 0, cv::INTER_LINEAR);
        // White unless darker than the background by more than t. Equal
        // counts as white: with a strict comparison a perfectly even page
        // (t = 0) would come out entirely black.
        cv::Mat flat;
        cv::compare(grey, fullBackground - cv::Scalar(t), flat, cv::CMP_GE);

        // Local contrast: a pixel near text is white above Mx - k (Mx - Mn).
        cv::Mat blurred;
        cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
        const cv::Mat kernel =
            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window), cv::Point(-1, -1));
        cv::Mat localMax, localMin;
        cv::dilate(blurred, localMax, kernel);
        cv::erode(blurred, localMin, kernel);
        cv::Mat contrast;
        cv::addWeighted(localMax, 1, localMin, -1, 0, contrast);
        cv::Mat highContrast;
        cv::threshold(contrast, highContrast, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::Mat scaledContrast;
        contrast.convertTo(scaledContrast, CV_8U, k);
        cv::Mat localThreshold;
        cv::subtract(localMax, scaledContrast, localThreshold);
        cv::Mat text;
        cv::compare(grey, localThreshold, text, cv::CMP_GT);
        cv::bitwise_and(text, highContrast, text);

        cv::Mat lowContrast;
        cv::bitwise_not(highContrast, lowContrast);
        cv::bitwise_and(flat, lowContrast, flat);
        cv::Mat result;
        cv::bitwise_or(text, flat, result);
        return result;
    } catch (const cv::Exception&) {
        return {};
    }
}

bool RemoveSpeckles(cv::Mat& page, int maxSize) {
    if (page.channels() != 1 || page.depth() != CV_8U) return false;
    // No component has fewer than one pixel: nothing to do for sizes of 1
    // or less, which is the default setting.
    if (maxSize <= 1 || page.empty()) return true;
    const int rows = page.rows, cols = page.cols;
    cv::Mat visited = cv::Mat::zeros(page.size(), CV_8UC1);
    std::vector<cv::Point> stack;
    std::vector<cv::Point> component;
    // Each dark component is collected with an explicit stack (no
    // recursion, so a page-sized component cannot overflow). Components
    // are disjoint and whitening one never changes another, so the order
    // they are found in does not matter: row by row, as memory runs.
    for (int y = 0; y < rows; ++y) {
        const uchar* line = page.ptr<uchar>(y);
        uchar* lineSeen = visited.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            if (line[x] >= kDarkLimit || lineSeen[x]) continue;
            lineSeen[x] = 255;
            stack.assign(1, cv::Point(x, y));
            component.clear();
            while (!stack.empty()) {
                const cv::Point p = stack.back();
                stack.pop_back();
                component.push_back(p);
                const int y0 = std::max(p.y - 1, 0), y1 = std::min(p.y + 1, rows - 1);
                const int x0 = std::max(p.x - 1, 0), x1 = std::min(p.x + 1, cols - 1);
                for (int ny = y0; ny <= y1; ++ny) {
                    const uchar* src = page.ptr<uchar>(ny);
                    uchar* seen = visited.ptr<uchar>(ny);
                    for (int nx = x0; nx <= x1; ++nx) {
                        if (src[nx] < kDarkLimit && !seen[nx]) {
                            seen[nx] = 255;
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
            if (static_cast<int>(component.size()) < maxSize) {
                for (const cv::Point& p : component) page.at<uchar>(p) = 255;
            }
        }
    }
    return true;
}

void ClearBorderDark(cv::Mat& page) {
    if (page.empty() || page.channels() != 1 || page.depth() != CV_8U) return;
    const int rows = page.rows, cols = page.cols;
    // Only a band of about 50 pixels along the edges is cleared: crop
    // fringes live there, text further in must stay.
    constexpr int kBand = 50;
    std::vector<cv::Point> stack;

    auto fillFrom = [&](int sx, int sy) {
        uchar& seed = page.at<uchar>(sy, sx);
        if (seed >= kDarkLimit) return;
        seed = 255;
        stack.push_back({sx, sy});
        while (!stack.empty()) {
            const cv::Point p = stack.back();
            stack.pop_back();
            for (int x = p.x - 1; x <= p.x + 1; ++x) {
                if (x < 0 || x >= cols) continue;
                for (int y = p.y - 1; y <= p.y + 1; ++y) {
                    if (y < 0 || y >= rows) continue;
                    if (x > kBand && x < cols - kBand && y > kBand && y < rows - kBand) break;
                    uchar& v = page.at<uchar>(y, x);
                    if (v < kDarkLimit) {
                        v = 255;
                        stack.push_back({x, y});
                    }
                }
            }
        }
    };

    for (int x = 0; x < cols; ++x) fillFrom(x, 0);
    for (int x = 0; x < cols; ++x) fillFrom(x, rows - 1);
    for (int y = 0; y < rows; ++y) fillFrom(0, y);
    for (int y = 0; y < rows; ++y) fillFrom(cols - 1, y);
}

}  // namespace velmora
