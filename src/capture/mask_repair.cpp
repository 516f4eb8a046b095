/*
 * Draws into a page mask to turn pieces cut by the frame into closed shapes: FillContours and Join
 * paint filled contours and 3-pixel strokes in 255, and CompleteCorner can instead erase in 0.
 * CloseLinePair links matching ends of several edge-to-edge lines, CloseSingleLine closes one such
 * line against the farther frame edge, and CompleteCorner closes a corner piece through the frame
 * corner. Each returns before drawing when the mask or its contour input is empty.
 */
#include "capture/mask_repair.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace velmora::mask_repair {

namespace {

const cv::Scalar kWhite(255);
const cv::Scalar kBlack(0);
constexpr int kJoinThickness = 3;

void FillContours(cv::Mat& mask, const std::vector<Contour>& contours) {
    cv::drawContours(mask, contours, -1, kWhite, cv::FILLED, cv::LINE_8);
}

void Join(cv::Mat& mask, cv::Point a, cv::Point b) {
    cv::line(mask, a, b, kWhite, kJoinThickness, cv::LINE_8);
}

}  // namespace

bool CloseLinePair(cv::Mat& mask, const std::vector<Contour>& lines, bool frameHeight) {
    if (mask.empty() || lines.size() < 2) return false;
    const int rows = mask.rows, cols = mask.cols;
    // The coordinate along the line: y for frame-height lines, x otherwise.
    auto along = [frameHeight](cv::Point p) { return frameHeight ? p.y : p.x; };
    // far seeds the minimum search; with strict comparisons a line whose points all sit at far, or
    // all at 0, keeps index 0 for that end.
    const int far = frameHeight ? rows - 1 : cols - 1;

    std::vector<cv::Point> starts, ends;
    for (const Contour& line : lines) {
        size_t first = 0, last = 0;
        int best = far;
        for (size_t i = 0; i < line.size(); ++i) {
            if (along(line[i]) < best) {
                best = along(line[i]);
                first = i;
            }
        }
        best = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (along(line[i]) > best) {
                best = along(line[i]);
                last = i;
            }
        }
        starts.push_back(line.empty() ? cv::Point() : line[first]);
        ends.push_back(line.empty() ? cv::Point() : line[last]);
    }
    FillContours(mask, lines);
    // Only neighbours in vector order are linked, so the caller's order sets the shape. Example:
    // frame-height lines at x 100 and x 500 get tops and bottoms joined, closing the band between
    // them.
    for (size_t i = 1; i < lines.size(); ++i) {
        Join(mask, starts[i - 1], starts[i]);
        Join(mask, ends[i - 1], ends[i]);
    }
    return true;
}

bool CloseSingleLine(cv::Mat& mask, const Contour& line) {
    if (mask.empty() || line.empty()) return false;
    const int rows = mask.rows, cols = mask.cols;
    // Example: a 640x480 mask gives a margin of 12 pixels.
    const int margin = static_cast<int>(0.02 * std::max(rows, cols));
    const cv::Rect r = cv::boundingRect(line);

    auto extremes = [&line](bool byX) {
        size_t lo = 0, hi = 0;
        for (size_t i = 1; i < line.size(); ++i) {
            const int v = byX ? line[i].x : line[i].y;
            if (v < (byX ? line[lo].x : line[lo].y)) lo = i;
            if (v > (byX ? line[hi].x : line[hi].y)) hi = i;
        }
        return std::make_pair(line[lo], line[hi]);
    };
    auto mean = [&line](bool ofX) {
        double sum = 0;
        for (const cv::Point& p : line) sum += ofX ? p.x : p.y;
        return sum / static_cast<double>(line.size());
    };

    // Within two pixels of both side edges the line spans the width; this test runs first, so a
    // line spanning both ways is handled as horizontal.
    if (r.x <= 2 && r.x + r.width >= cols - 2) {
        const auto [left, right] = extremes(true);
        const double meanY = mean(false);
        if (meanY < margin || meanY > rows - margin) return false;
        // Close towards the farther edge: above a line in the lower half.
        const int edgeY = meanY > rows / 2 ? 0 : rows - 1;
        // Example: rows 480 and mean y 300 give edgeY 0, so strokes run from the left end to
        // (0,0), along the top and down to the right end. Only the line's own contour is filled
        // afterwards.
        Join(mask, left, {0, edgeY});
        Join(mask, {cols - 1, edgeY}, {0, edgeY});
        Join(mask, right, {cols - 1, edgeY});
        FillContours(mask, {line});
        return true;
    }
    if (r.y <= 2 && r.y + r.height >= rows - 2) {
        const auto [top, bottom] = extremes(false);
        const double meanX = mean(true);
        if (meanX < margin || meanX > cols - margin) return false;
        const int edgeX = meanX > cols / 2 ? 0 : cols - 1;
        Join(mask, top, {edgeX, 0});
        Join(mask, {edgeX, rows - 1}, {edgeX, 0});
        Join(mask, bottom, {edgeX, rows - 1});
        FillContours(mask, {line});
        return true;
    }
    return false;
}

void CompleteCorner(cv::Mat& mask, const Contour& piece, bool fill) {
    if (mask.empty() || piece.empty()) return;
    const int rows = mask.rows, cols = mask.cols;
    const cv::Rect box = cv::boundingRect(piece);
    const int right = box.x + box.width, bottom = box.y + box.height;

    // Index of the first point that beats the running best; 0 when none
    // qualifies.
    auto pick = [&piece](auto qualifies, auto value, int start, bool largest) {
        size_t index = 0;
        int best = start;
        for (size_t i = 0; i < piece.size(); ++i) {
            if (!qualifies(piece[i])) continue;
            const int v = value(piece[i]);
            if (largest ? v > best : v < best) {
                best = v;
                index = i;
            }
        }
        return index;
    };
    auto x = [](cv::Point p) { return p.x; };
    auto y = [](cv::Point p) { return p.y; };

    size_t a = 0, b = 0;
    cv::Point corner;
    // Corners are tried top-left, top-right, bottom-right, bottom-left, and the first match wins.
    // For top-left, a is the top-edge point with the largest x and b the left-edge point with the
    // largest y, so points (310,0) and (0,200) bound the stretch kept.
    if (box.x <= 1 && box.y <= 1) {
        a = pick([](cv::Point p) { return p.y <= 2; }, x, 0, true);
        b = pick([](cv::Point p) { return p.x <= 2; }, y, 0, true);
        corner = {0, 0};
    } else if (right >= cols - 2 && box.y <= 2) {
        a = pick([](cv::Point p) { return p.y <= 2; }, x, cols, false);
        b = pick([cols](cv::Point p) { return p.x >= cols - 2; }, y, 0, true);
        corner = {cols - 1, 0};
    } else if (right >= cols - 2 && bottom >= rows - 2) {
        a = pick([rows](cv::Point p) { return p.y >= rows - 2; }, x, cols, false);
        b = pick([cols](cv::Point p) { return p.x >= cols - 2; }, y, rows, false);
        corner = {cols - 1, rows - 1};
    } else if (box.x <= 1 && bottom >= rows - 1) {
        a = pick([rows](cv::Point p) { return p.y >= rows - 3; }, x, 0, true);
        b = pick([](cv::Point p) { return p.x == 1; }, y, rows, false);
        corner = {0, rows - 1};
    } else {
        return;
    }

    // Keep the inner boundary between the two edge points, then close it
    // through the frame corner.
    const size_t lo = std::min(a, b), hi = std::max(a, b);
    // The stretch is the contour between the two indices in stored order, both ends included; when
    // neither edge point qualifies, both are 0 and the polygon is one point plus the corner.
    Contour polygon(piece.begin() + static_cast<long>(lo),
                    piece.begin() + static_cast<long>(hi) + 1);
    polygon.push_back(corner);
    polygon.push_back(polygon.front());
    const std::vector<Contour> polygons{polygon};
    if (fill) {
        cv::drawContours(mask, polygons, 0, kWhite, cv::FILLED, cv::LINE_8);
    } else {
        // The 3-pixel outline is drawn before the fill so the pixels along the polygon's border
        // are also set to 0.
        cv::drawContours(mask, polygons, 0, kBlack, 3, cv::LINE_8);
        cv::drawContours(mask, polygons, 0, kBlack, cv::FILLED, cv::LINE_8);
    }
}

}  // namespace velmora::mask_repair
