/*
 * Turns a frame into a page mask in stages. EdgeMask reduces the frame, median-filters it and
 * thresholds its summed gradient strength into a closed binary image. ClassifyContours sorts that
 * image's outer contours by which frame borders their bounding boxes reach and by how thin their
 * rotated rectangles are. FillRegionsAndLines draws the classes into a mask, and EraseThinCorners
 * must run after it on the same classes so its removals stay.
 */
#include "capture/page_segmentation.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "capture/mask_repair.h"
#include "capture/rotated_rect_convention.h"

namespace velmora::page_segmentation {

cv::Mat EdgeMask(const cv::Mat& frame, int medianK, int sobelK, double scale, double k,
                 cv::Mat* filtered) {
    // The empty Mat is the failure result, also when scaling rounds a side to zero, e.g. 4 columns
    // at scale 0.1 round to 0.
    if (frame.empty() || frame.depth() != CV_8U) return {};
    const cv::Size reduced(cvRound(frame.cols * scale), cvRound(frame.rows * scale));
    if (reduced.width < 1 || reduced.height < 1) return {};
    cv::Mat small;
    cv::resize(frame, small, cv::Size(), scale, scale, cv::INTER_LINEAR);

    // Per channel: median, then |d/dx| + |d/dy|, summed over the channels.
    // With the 3x3 aperture every gradient is a whole number of at most
    // 4 * 255, so the sum is exact in 16-bit integers and spatialGradient
    // gives both directions in one pass; the float image then holds the very
    // values a float Sobel would.
    cv::medianBlur(small, small, medianK);
    // Set before the gradients, so the caller gets the median-filtered colour frame rather than
    // the edge image.
    if (filtered) *filtered = small;
    std::vector<cv::Mat> channels;
    cv::split(small, channels);
    cv::Mat edges;
    if (sobelK == 3) {
        cv::Mat sum = cv::Mat::zeros(small.size(), CV_16SC1);
        cv::Mat gx, gy;
        for (const cv::Mat& channel : channels) {
            cv::spatialGradient(channel, gx, gy, 3, cv::BORDER_DEFAULT);
            sum += cv::abs(gx);
            sum += cv::abs(gy);
        }
        sum.convertTo(edges, CV_32F);
    } else {
        // Other apertures keep the float Sobel, accumulating each channel's absolute gradients
        // straight into 32-bit float.
        edges = cv::Mat::zeros(small.size(), CV_32FC1);
        cv::Mat gx, gy;
        for (const cv::Mat& channel : channels) {
            cv::Sobel(channel, gx, CV_32F, 1, 0, sobelK, 1, 0, cv::BORDER_DEFAULT);
            cv::Sobel(channel, gy, CV_32F, 0, 1, sobelK, 1, 0, cv::BORDER_DEFAULT);
            edges += cv::abs(gx);
            edges += cv::abs(gy);
        }
    }

    cv::Scalar mean, stddev;
    cv::meanStdDev(edges, mean, stddev);
    // The square root of the deviation, not of the variance: it keeps the
    // threshold close to the mean on busy desks.
    const double t = mean[0] + k * std::sqrt(stddev[0]);
    cv::Mat binary;
    cv::threshold(edges, binary, t, 255, cv::THRESH_BINARY);
    // The threshold leaves only 0 and 255, so the conversion to 8 bits is exact.
    binary.convertTo(binary, CV_8U);
    // Dilate then erode with the default 3x3 kernel is one closing; it bridges one-pixel gaps in
    // edge lines.
    cv::dilate(binary, binary, cv::Mat());
    cv::erode(binary, binary, cv::Mat());
    return binary;
}

ContourClasses ClassifyContours(const cv::Mat& edgeMask, double minArea) {
    ContourClasses classes;
    if (edgeMask.empty()) return classes;
    // Only outer contours are kept, so outlines nested inside a page are never classified.
    cv::findContours(edgeMask, classes.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const int rows = edgeMask.rows, cols = edgeMask.cols;
    const int thirdOfFrame = (rows * cols) / 3;

    for (const Contour& contour : classes.contours) {
        const cv::Rect box = cv::boundingRect(contour);
        const cv::Size2f size = LegacyMinAreaRect(contour).size;
        // Same as width/height < 0.125 or height/width < 0.125, without
        // dividing by a zero side.
        const bool thin = size.width < 0.125f * size.height || size.height < 0.125f * size.width;
        // right and bottom are one past the last pixel, so the tests below allow one pixel of
        // slack at every border.
        const int x = box.x, y = box.y, right = box.x + box.width, bottom = box.y + box.height;

        // Checked before width lines, so a thin contour spanning both directions counts as a
        // height line.
        if (y <= 1 && bottom >= rows - 1 && thin) {
            classes.heightLines.push_back(contour);
            continue;
        }
        if (x <= 1 && right >= cols - 1 && thin) {
            classes.widthLines.push_back(contour);
            continue;
        }
        // Each corner case needs exactly two adjacent borders and neither opposite one; a contour
        // touching three borders matches none and goes to the interior test.
        const bool topLeft = x <= 1 && y <= 1 && right < cols - 1 && bottom < rows - 1;
        const bool topRight = x > 1 && y <= 1 && right >= cols - 1 && bottom < rows - 1;
        const bool bottomRight = x > 1 && y > 1 && right >= cols - 1 && bottom >= rows - 1;
        const bool bottomLeft = x <= 1 && y > 1 && right < cols - 1 && bottom >= rows - 1;
        if (topLeft || topRight || bottomRight || bottomLeft) {
            if (thin) {
                classes.thinCorners.push_back(contour);
                continue;
            }
            // Uses the upright box, not the rotated rectangle: on a 300x200 mask the limit is
            // 20000, so a 150x140 box (21000) qualifies.
            if (box.width * box.height > thirdOfFrame) {
                classes.largeCorners.push_back(contour);
                continue;
            }
        }
        // Non-thin corner pieces under a third of the frame and all unclassified contours end up
        // here, judged by rotated-rectangle area.
        if (size.width * size.height > static_cast<float>(minArea)) {
            classes.interior.push_back(contour);
        }
    }
    return classes;
}

void FillRegionsAndLines(cv::Mat& mask, const ContourClasses& classes,
                         std::vector<cv::Point>* anchors) {
    for (size_t i = 0; i < classes.interior.size(); ++i) {
        cv::drawContours(mask, classes.interior, static_cast<int>(i), cv::Scalar(255), cv::FILLED,
                         cv::LINE_8);
        if (anchors) anchors->push_back(classes.interior[i].front());
    }
    // Height lines are handled before width lines; two or more lines go to the pair repair, one to
    // the single-line repair.
    for (bool frameHeight : {true, false}) {
        const std::vector<Contour>& lines = frameHeight ? classes.heightLines : classes.widthLines;
        bool drew = false;
        if (lines.size() >= 2) {
            drew = mask_repair::CloseLinePair(mask, lines, frameHeight);
        } else if (lines.size() == 1) {
            drew = mask_repair::CloseSingleLine(mask, lines.front());
        }
        // Anchors are added only when the repair reports it drew something, so unclosed lines do
        // not join the region.
        if (drew && anchors) {
            for (const Contour& line : lines) anchors->push_back(line.front());
        }
    }
    for (const Contour& piece : classes.largeCorners) {
        mask_repair::CompleteCorner(mask, piece, true);
        if (anchors) anchors->push_back(piece.front());
    }
}

void EraseThinCorners(cv::Mat& mask, const ContourClasses& classes) {
    for (const Contour& piece : classes.thinCorners)
        mask_repair::CompleteCorner(mask, piece, false);
}

}  // namespace velmora::page_segmentation
