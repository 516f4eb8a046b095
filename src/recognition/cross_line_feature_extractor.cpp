/*
 * Builds a 1×256 integer vector by walking straight lines in four directions and counting, per 8×8
 * grid cell, the ink pixels that lie on long runs. The counts for direction d sit at d·64 + cell.
 * A pixel on long runs in several directions counts once in each.
 */
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "base/log.h"
#include "recognition/feature_extractor.h"

namespace velmora {

OCRMatrixPtr CCrossLineFeatureExtractor::Extract(const OCRMatrix& image, const void*) const {
    if (!image.HasStorage() || image.type != kOcrByte) {
        LogDiagnostic("Input parameter pCharacter is null.");
        return nullptr;
    }
    const int H = image.rows, W = image.cols;
    // Runs shorter than this many pixels are ignored.
    const int minRun = m_unit * m_factor;
    OCRMatrixPtr out = CreateMatrix(kOcrInt, 1, 4 * 64);
    if (!out || H == 0 || W == 0) {
        return out;
    }
    const int ch = H / 8, cw = W / 8;
    std::vector<uint8_t> marked;
    try {
        // If the mark buffer cannot be allocated, the result is null rather than a partial vector.
        marked.resize(static_cast<size_t>(H) * W);
    } catch (const std::bad_alloc&) {
        LogDiagnostic("create ppixels error.");
        return nullptr;
    }
    const uint8_t* p = image.As<uint8_t>();
    // In order: rightwards, downwards, down-right and down-left.
    const int dirs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};  // (row, col) steps
    int32_t* counts = out->As<int32_t>();
    for (int d = 0; d < 4; ++d) {
        const int dr = dirs[d][0], dc = dirs[d][1];
        // Marks are cleared per direction, so each direction's block counts only its own runs.
        std::fill(marked.begin(), marked.end(), 0);
        // Walk every line of this direction from its start pixel.
        for (int r0 = 0; r0 < H; ++r0) {
            for (int c0 = 0; c0 < W; ++c0) {
                const int pr = r0 - dr, pc = c0 - dc;
                // A pixel starts a line when one step back leaves the image. For (1,-1) the starts
                // are the top row and the rightmost column, so every line of the direction is
                // walked once.
                const bool isStart = pr < 0 || pr >= H || pc < 0 || pc >= W;
                if (!isStart) {
                    continue;
                }
                int r = r0, c = c0;
                while (r >= 0 && r < H && c >= 0 && c < W) {
                    if (p[r * W + c] == 0) {
                        r += dr;
                        c += dc;
                        continue;
                    }
                    int len = 0, er = r, ec = c;
                    while (er >= 0 && er < H && ec >= 0 && ec < W && p[er * W + ec] != 0) {
                        ++len;
                        er += dr;
                        ec += dc;
                    }
                    // With minRun 6, a run of 5 ink pixels is skipped and a run of 6 marks all
                    // six.
                    if (len >= minRun) {
                        for (int k = 0; k < len; ++k) {
                            marked[(r + k * dr) * W + (c + k * dc)] = 1;
                        }
                    }
                    // Resuming at the run's end measures each run once rather than once per pixel.
                    r = er;
                    c = ec;
                }
            }
        }
        // Pixels past the eighth cell are dropped, and images under 8 pixels high or wide add
        // nothing.
        for (int r = 0; r < H && ch > 0; ++r) {
            for (int c = 0; c < W && cw > 0; ++c) {
                if (marked[r * W + c] && r / ch < 8 && c / cw < 8) {
                    ++counts[d * 64 + (r / ch) * 8 + c / cw];
                }
            }
        }
    }
    return out;
}

}  // namespace velmora
