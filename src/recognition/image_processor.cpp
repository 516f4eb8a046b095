/*
 * Bounds-checked ink tests underlie three tools: directional run lengths, Zhang–Suen thinning and
 * staircase removal on a skeleton. RemoveSteps measures runs on the unthinned image to judge
 * skeleton corners, so it takes Thin's output together with the original ink image. Thin returns a
 * 0/1 matrix, which the non-zero tests here treat as ink.
 */
#include "recognition/image_processor.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

// Indexed by orientation, and callers must pass 0..3 because nothing checks the range. RunLength
// walks backward by negating the step.
const int kSteps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};  // (row, col)

// Pixels outside the matrix count as background, which ends the run walks and neighbour reads at
// the border.
bool Ink(const cv::Mat& m, int r, int c) {
    return r >= 0 && r < m.rows && c >= 0 && c < m.cols && m.at<uint8_t>(r, c) != 0;
}

}  // namespace

int CImageProcessor::RunLength(const cv::Mat& image, int row, int col, int orientation) {
    if (!Ink(image, row, col)) {
        return 0;
    }
    const int dr = kSteps[orientation][0], dc = kSteps[orientation][1];
    int forward = 0, backward = 0;
    while (Ink(image, row + (forward + 1) * dr, col + (forward + 1) * dc)) ++forward;
    while (Ink(image, row - (backward + 1) * dr, col - (backward + 1) * dc)) ++backward;
    // Example: horizontal ink at columns 2..6, queried at column 4, gives forward 2, backward 2
    // and length 5.
    return forward + backward + 1;
}

int CImageProcessor::LongestRun(const cv::Mat& image, int row, int col) {
    int best = 0;
    for (int o = 0; o < kOrientations; ++o) {
        best = std::max(best, RunLength(image, row, col, o));
    }
    return best;
}

cv::Mat CImageProcessor::Thin(const cv::Mat& image) {
    cv::Mat m = (image != 0) / 255;
    // Neighbours P2..P9 clockwise from north.
    const int nr[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const int nc[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    bool changed = true;
    std::vector<cv::Point> removal;
    while (changed) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            removal.clear();
            for (int r = 0; r < m.rows; ++r) {
                for (int c = 0; c < m.cols; ++c) {
                    if (!m.at<uint8_t>(r, c)) continue;
                    int p[8];
                    int count = 0;
                    for (int k = 0; k < 8; ++k) {
                        p[k] = Ink(m, r + nr[k], c + nc[k]) ? 1 : 0;
                        count += p[k];
                    }
                    // Exactly one 0-to-1 step around the ring means the ink neighbours form one
                    // arc, so deleting the pixel keeps the stroke connected.
                    int transitions = 0;
                    for (int k = 0; k < 8; ++k) {
                        transitions += (p[k] == 0 && p[(k + 1) % 8] == 1) ? 1 : 0;
                    }
                    // p[0]=N, p[2]=E, p[4]=S, p[6]=W
                    const bool cond = pass == 0
                                          ? (p[0] * p[2] * p[4] == 0 && p[2] * p[4] * p[6] == 0)
                                          : (p[0] * p[2] * p[6] == 0 && p[0] * p[4] * p[6] == 0);
                    // The 2..6 neighbour bound spares stroke ends (one neighbour) and pixels deep
                    // inside a blob.
                    if (count >= 2 && count <= 6 && transitions == 1 && cond) {
                        removal.emplace_back(c, r);
                    }
                }
            }
            // Deletions wait until the scan ends, so every pixel of a sub-iteration is judged on
            // the image as it was before that sub-iteration.
            for (const cv::Point& pt : removal) {
                m.at<uint8_t>(pt.y, pt.x) = 0;
            }
            changed = changed || !removal.empty();
        }
    }
    return m;
}

void CImageProcessor::RemoveSteps(cv::Mat& skeleton, const cv::Mat& ink) {
    // The four one-sided patterns: orthogonal neighbour pairs N+E, E+S,
    // S+W, W+N with the diagonal between them (the open side) empty.
    const int pairs[4][2][2] = {
        {{-1, 0}, {0, 1}}, {{0, 1}, {1, 0}}, {{1, 0}, {0, -1}}, {{0, -1}, {-1, 0}}};
    for (int r = 0; r < skeleton.rows; ++r) {
        for (int c = 0; c < skeleton.cols; ++c) {
            if (!skeleton.at<uint8_t>(r, c)) continue;
            for (const auto& pair : pairs) {
                const int ar = r + pair[0][0], ac = c + pair[0][1];
                const int br = r + pair[1][0], bc = c + pair[1][1];
                const int dr = r + pair[0][0] + pair[1][0], dc = c + pair[0][1] + pair[1][1];
                // Deleting in place lets pixels later in the scan see earlier deletions, and the
                // break stops testing patterns once this pixel is gone.
                if (Ink(skeleton, ar, ac) && Ink(skeleton, br, bc) && !Ink(skeleton, dr, dc) &&
                    LongestRun(ink, dr, dc) > LongestRun(ink, r, c)) {
                    skeleton.at<uint8_t>(r, c) = 0;
                    break;
                }
            }
        }
    }
}

}  // namespace velmora
