#include <algorithm>
#include <vector>

#include "recognition/feature_extractor.h"

namespace velmora {

namespace {

// Background run from the start of a line to the first ink (level 1) and
// the background run after the first ink run (level 2). A line without ink
// counts its whole length at level 1.
void Levels(const std::vector<uint8_t>& line, int& level1, int& level2) {
    const int n = static_cast<int>(line.size());
    int i = 0;
    while (i < n && line[i] == 0) ++i;
    level1 = i;
    level2 = 0;
    if (i == n) {
        return;
    }
    while (i < n && line[i] != 0) ++i;
    const int start = i;
    while (i < n && line[i] == 0) ++i;
    level2 = i - start;
}

}  // namespace

OCRMatrixPtr CPeripheralFeatureExtractorImp::Extract(const OCRMatrix& image, const void*) const {
    if (image.type != kOcrByte || !image.HasStorage()) {
        return nullptr;
    }
    const int H = image.rows, W = image.cols;
    OCRMatrixPtr out = CreateMatrix(kOcrInt, 2, 4 * 8);
    if (!out || H == 0 || W == 0) {
        return out;
    }
    const uint8_t* p = image.As<uint8_t>();
    const int rowBand = H / m_rowBands, colBand = W / m_colBands;
    int32_t* level1 = out->As<int32_t>();
    int32_t* level2 = level1 + 32;
    // Blocks of 8 in each row: left, bottom, right, top.
    auto add = [&](int block, int band, int l1, int l2) {
        if (band < 8) {
            level1[block * 8 + band] += l1;
            level2[block * 8 + band] += l2;
        }
    };
    std::vector<uint8_t> line;
    for (int r = 0; r < H && rowBand > 0; ++r) {
        line.assign(p + r * W, p + (r + 1) * W);
        int a, b;
        Levels(line, a, b);
        add(0, r / rowBand, a, b);
        std::reverse(line.begin(), line.end());
        Levels(line, a, b);
        add(2, r / rowBand, a, b);
    }
    for (int c = 0; c < W && colBand > 0; ++c) {
        line.resize(H);
        for (int r = 0; r < H; ++r) line[r] = p[r * W + c];
        int a, b;
        Levels(line, a, b);
        add(3, c / colBand, a, b);
        std::reverse(line.begin(), line.end());
        Levels(line, a, b);
        add(1, c / colBand, a, b);
    }
    return out;
}

}  // namespace velmora
