#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/feature_extractor.h"

namespace velmora {

OCRMatrixPtr CGradientFeatureExtractorImp::Extract(const OCRMatrix& image, const void*) const {
    if (image.type != kOcrByte || !image.HasStorage()) {
        return nullptr;
    }
    const int H = image.rows, W = image.cols;
    const int dirs = m_directions;
    OCRMatrixPtr out = CreateMatrix(kOcrFloat, 1, m_gridRows * m_gridCols * dirs);
    if (!out || H == 0 || W == 0) {
        return out;
    }
    // Padded copy with a one-pixel zero border.
    const int PW = W + 2;
    std::vector<float> p(static_cast<size_t>(H + 2) * PW, 0.0f);
    const uint8_t* src = image.As<uint8_t>();
    double inkSum = 0;
    int inkCount = 0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const uint8_t v = src[i * W + j];
            p[(i + 1) * PW + j + 1] = v;
            if (v >= 1) {
                inkSum += v;
                ++inkCount;
            }
        }
    }
    if (inkCount > 0) {
        // Strokes brought to a common intensity so that contrast does not
        // change the feature's scale.
        const float scale = static_cast<float>(200.0 / (inkSum / inkCount));
        for (float& v : p) {
            v *= scale;
        }
    }
    const double alpha = 2.0 * M_PI / dirs;
    const double sinAlpha = std::sin(alpha);
    std::vector<double> sinK(dirs + 1), cosK(dirs + 1);
    for (int k = 0; k <= dirs; ++k) {
        sinK[k] = std::sin(alpha * k);
        cosK[k] = std::cos(alpha * k);
    }
    // Cells of at least one pixel even for an image smaller than the grid.
    const int ch = std::max(1, H / m_gridRows), cw = std::max(1, W / m_gridCols);
    float* feature = out->As<float>();
    auto P = [&](int r, int c) { return p[r * PW + c]; };
    // The spreading over cell columns depends on the column alone: worked
    // out once per column rather than once per pixel.
    struct ColumnSpread {
        int lo, hi;
        double weight[2];
    };
    std::vector<ColumnSpread> columns(static_cast<size_t>(W));
    for (int j = 0; j < W; ++j) {
        const double x = (j + 0.5) / cw;
        const int colLo = std::max(0, static_cast<int>(x - 0.5));
        ColumnSpread& spread = columns[static_cast<size_t>(j)];
        spread.hi = std::min(m_gridCols - 1, static_cast<int>(x + 0.5));
        spread.lo = std::min(colLo, m_gridCols - 1);
        spread.weight[0] = 1.0;
        spread.weight[1] = 0.0;
        if (spread.lo != spread.hi) {
            spread.weight[0] = spread.hi + 0.5 - x;
            spread.weight[1] = x - (spread.lo + 0.5);
        }
    }
    for (int i = 0; i < H; ++i) {
        const int r = i + 1;
        const double y = (i + 0.5) / ch;
        const int rowLo = std::max(0, static_cast<int>(y - 0.5));
        const int rowHi = std::min(m_gridRows - 1, static_cast<int>(y + 0.5));
        const int rlo = std::min(rowLo, m_gridRows - 1);
        double rowW[2] = {1.0, 0.0};
        if (rlo != rowHi) {
            rowW[0] = rowHi + 0.5 - y;
            rowW[1] = y - (rlo + 0.5);
        }
        for (int j = 0; j < W; ++j) {
            const int c = j + 1;
            const double gy = (P(r + 1, c - 1) + 2 * P(r + 1, c) + P(r + 1, c + 1)) -
                              (P(r - 1, c - 1) + 2 * P(r - 1, c) + P(r - 1, c + 1));
            const double gx = (P(r - 1, c + 1) + 2 * P(r, c + 1) + P(r + 1, c + 1)) -
                              (P(r - 1, c - 1) + 2 * P(r, c - 1) + P(r + 1, c - 1));
            if (gx == 0.0 && gy == 0.0) {
                continue;
            }
            // Sector d = trunc(θ/α) of θ = atan2(gy, gx) in [0, 2π), found
            // by comparisons; the weights are continuous across sector
            // edges, so an edge may go either way.
            int d;
            if (dirs == 8) {
                if (gy >= 0) {
                    d = gx > 0 ? (gy < gx ? 0 : 1) : (gy > -gx ? 2 : 3);
                } else {
                    d = gx < 0 ? (-gy < -gx ? 4 : 5) : (-gy > gx ? 6 : 7);
                }
            } else {
                double theta = std::atan2(gy, gx);
                if (theta < 0) {
                    theta += 2.0 * M_PI;
                }
                d = std::min(dirs - 1, static_cast<int>(theta / alpha));
            }
            // g·sin(t)/sin α and g·sin(α − t)/sin α with t = α(d + 1) − θ,
            // expanded so that no angle is needed.
            const double w0 = (sinK[d + 1] * gx - cosK[d + 1] * gy) / sinAlpha;
            const double w1 = (cosK[d] * gy - sinK[d] * gx) / sinAlpha;
            const int d1 = (d + 1) % dirs;

            const ColumnSpread& spread = columns[static_cast<size_t>(j)];
            const int clo = spread.lo, colHi = spread.hi;
            const double* colW = spread.weight;
            const int rowsUsed[2] = {rlo, rowHi};
            const int colsUsed[2] = {clo, colHi};
            for (int a = 0; a < (rlo == rowHi ? 1 : 2); ++a) {
                for (int b = 0; b < (clo == colHi ? 1 : 2); ++b) {
                    const double cell = rowW[a] * colW[b];
                    float* f = feature + (rowsUsed[a] * m_gridCols + colsUsed[b]) * dirs;
                    f[d] += static_cast<float>(w0 * cell);
                    f[d1] += static_cast<float>(w1 * cell);
                }
            }
        }
    }
    return out;
}

}  // namespace velmora
