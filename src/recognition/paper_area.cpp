#include "recognition/paper_area.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

// The picture is judged at about this many pixels across: print and
// grain are smaller than the closing below at that scale.
constexpr int kWorkingWidth = 640;
// Local spread of brightness (grey levels) above which an area is not
// plain paper.
constexpr double kFlatSpread = 6.0;
// Paper is at least this share of the brightest paper's brightness.
constexpr double kPaperShare = 0.6;

// ShowsPlainPaper samples at most kPlainGrid × kPlainGrid blocks of
// kPlainBlock × kPlainBlock pixels. A block is plain when the standard
// deviation of its pixels is at most kPlainDeviation grey levels (sensor
// noise and JPEG leave paper at a few levels; a stroke's edge or noise
// anywhere in the block lifts it far above); the picture shows paper when
// at least kPlainShare of the sampled blocks are plain.
constexpr int kPlainBlock = 8;
constexpr int kPlainGrid = 64;
constexpr double kPlainDeviation = 12.0;
constexpr double kPlainShare = 0.05;

}  // namespace

bool ShowsPlainPaper(const cv::Mat& picture) {
    const bool colour = picture.type() == CV_8UC3;
    if ((!colour && picture.type() != CV_8UC1) || picture.cols < kPlainBlock ||
        picture.rows < kPlainBlock) {
        return true;  // nothing to judge by: the reader decides
    }
    const int across = std::min(kPlainGrid, picture.cols / kPlainBlock);
    const int down = std::min(kPlainGrid, picture.rows / kPlainBlock);
    const int n = kPlainBlock * kPlainBlock;
    cv::Mat greyBlock(kPlainBlock, kPlainBlock, CV_8UC1);
    int plain = 0;
    for (int by = 0; by < down; ++by) {
        // Blocks spread evenly from the first row to the last.
        const int y = down == 1 ? 0 : by * (picture.rows - kPlainBlock) / (down - 1);
        for (int bx = 0; bx < across; ++bx) {
            const int x = across == 1 ? 0 : bx * (picture.cols - kPlainBlock) / (across - 1);
            const cv::Rect at(x, y, kPlainBlock, kPlainBlock);
            if (colour) {
                cv::cvtColor(picture(at), greyBlock, cv::COLOR_BGR2GRAY);
            } else {
                picture(at).copyTo(greyBlock);
            }
            int sum = 0, sumSq = 0;
            for (int r = 0; r < kPlainBlock; ++r) {
                const uint8_t* p = greyBlock.ptr<uint8_t>(r);
                for (int c = 0; c < kPlainBlock; ++c) {
                    sum += p[c];
                    sumSq += p[c] * p[c];
                }
            }
            // n² · variance, in integers.
            const int64_t spread =
                static_cast<int64_t>(n) * sumSq - static_cast<int64_t>(sum) * sum;
            if (spread <= kPlainDeviation * kPlainDeviation * n * n) {
                ++plain;
            }
        }
    }
    return plain >= kPlainShare * across * down;
}

cv::Mat PaperArea(const cv::Mat& grey) {
    const cv::Mat all(grey.size(), CV_8UC1, cv::Scalar(255));
    if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 64 || grey.rows < 64) {
        return all;
    }
    const double scale = std::min(1.0, static_cast<double>(kWorkingWidth) / grey.cols);
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    // Paper brightness without the print: dark strokes closed over.
    cv::Mat background;
    cv::morphologyEx(small, background, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    // Evenness: the local spread of that brightness.
    cv::Mat f, mean, meanSq;
    background.convertTo(f, CV_32F);
    cv::blur(f, mean, cv::Size(9, 9));
    cv::blur(f.mul(f), meanSq, cv::Size(9, 9));
    cv::Mat spread;
    cv::sqrt(cv::max(meanSq - mean.mul(mean), 0.0), spread);
    cv::Mat flat = spread < kFlatSpread;
    // Bright: at least kPaperShare of the brightest paper's level (the 95th
    // percentile of the closed picture). A vignette or uneven light leaves
    // paper well above that; a wooden or dark desk lies far below it.
    int histogram[256] = {};
    for (int r = 0; r < background.rows; ++r) {
        const uint8_t* p = background.ptr<uint8_t>(r);
        for (int c = 0; c < background.cols; ++c) ++histogram[p[c]];
    }
    const double total = static_cast<double>(background.rows) * background.cols;
    int level = 255;
    for (double above = 0; level > 0 && above + histogram[level] <= 0.05 * total; --level) {
        above += histogram[level];
    }
    const cv::Mat bright = background >= kPaperShare * level;
    cv::Mat paper = flat & bright;
    cv::morphologyEx(paper, paper, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(paper, labels, stats, centroids, 8, CV_32S);
    // The largest area, and any other as large as a tenth of the picture
    // (a shadow's edge across the page splits it in two).
    double area = 0;
    cv::Mat page = cv::Mat::zeros(paper.size(), CV_8UC1);
    int largest = 0;
    for (int i = 1; i < n; ++i) {
        if (largest == 0 ||
            stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) {
            largest = i;
        }
    }
    for (int i = 1; i < n; ++i) {
        const double a = stats.at<int>(i, cv::CC_STAT_AREA);
        if (i == largest || a >= 0.1 * total) {
            page.setTo(255, labels == i);
            area += a;
        }
    }
    if (largest == 0 || area < 0.1 * total) {
        return all;
    }
    // The page's outline, holes and all: print, a photo or a ruled frame
    // on it belong to it.
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(page, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    page.setTo(0);
    cv::drawContours(page, contours, -1, cv::Scalar(255), cv::FILLED);
    // A page that fills the picture (cut out already) is all paper.
    if (cv::countNonZero(page) > 0.9 * total) {
        return all;
    }
    // Print at the page's edge is closed over less well: a little margin.
    cv::dilate(page, page, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    cv::Mat full;
    cv::resize(page, full, grey.size(), 0, 0, cv::INTER_NEAREST);
    return full;
}

}  // namespace velmora

namespace velmora {

double PaperSkew(const cv::Mat& paper) {
    if (paper.empty() || static_cast<size_t>(cv::countNonZero(paper)) == paper.total()) {
        return 0;
    }
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(paper.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty()) {
        return 0;
    }
    const auto largest = std::max_element(
        contours.begin(), contours.end(),
        [](const auto& a, const auto& b) { return cv::contourArea(a) < cv::contourArea(b); });
    double angle = cv::minAreaRect(*largest).angle;
    while (angle > 45) angle -= 90;
    while (angle <= -45) angle += 90;
    return angle;
}

}  // namespace velmora
