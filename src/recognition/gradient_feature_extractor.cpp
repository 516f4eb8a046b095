#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "recognition/feature_extractor.h"

namespace velmora {

namespace {

// How one row or column of pixels spreads over the cells of the grid: the
// one or two cells it is shared by, and its weight in each (the second 0
// when there is one).
struct AxisSpread {
    int lo = 0, hi = 0;
    double weight[2] = {1.0, 0.0};
    int count = 1;           // cells used: 1 or 2
    int offset[2] = {0, 0};  // of lo and hi in the feature, set by the caller
};

AxisSpread SpreadOf(int index, int cellSize, int cells) {
    const double x = (index + 0.5) / cellSize;
    AxisSpread spread;
    spread.hi = std::min(cells - 1, static_cast<int>(x + 0.5));
    spread.lo = std::min(std::max(0, static_cast<int>(x - 0.5)), cells - 1);
    if (spread.lo != spread.hi) {
        spread.weight[0] = spread.hi + 0.5 - x;
        spread.weight[1] = x - (spread.lo + 0.5);
        spread.count = 2;
    }
    return spread;
}

// Scratch space of one thread, kept between calls: a character allocates
// nothing once a thread has rated one.
struct GradientScratch {
    std::vector<float> padded;
    std::vector<float> gx, gy;
    std::vector<int> active;      // columns of the pixels with a gradient, in raster order
    std::vector<size_t> rowEnd;   // per row: the end of its pixels in `active`
    std::vector<int> sector;      // per active pixel
    std::vector<double> weights;  // two per active pixel
    std::vector<AxisSpread> columns, rows;
};

GradientScratch& Scratch() {
    thread_local GradientScratch scratch;
    return scratch;
}

// Sector d = trunc(θ/45°) of θ = atan2(gy, gx) in [0, 2π) for a non-zero
// gradient, by comparisons alone and without branches (the sector of one
// pixel says nothing about the next, so branches would be guessed wrong
// half the time). Points on a sector edge may go either way: the weights
// are continuous there.
int OctantOf(double gx, double gy) {
    const int below = gy < 0;
    // Within the half plane of gy ≥ 0 (or its mirror): first the quarter, then
    // the half of the quarter.
    const int away = below ? !(gx < 0) : !(gx > 0);
    int second;
    if (!below) {
        second = away ? !(gy > -gx) : !(gy < gx);
    } else {
        second = away ? !(-gy > gx) : !(-gy < -gx);
    }
    return 4 * below + 2 * away + second;
}

// One row of Sobel gradients in single precision; the row above, the row
// itself and the row below are padded by one pixel on either side. Four
// pixels at a time in packed instructions: each lane performs the same
// operations in the same order as the plain loop, so the results are the
// same to the bit.
typedef float Float4 __attribute__((vector_size(16)));
void SobelRow(const float* up, const float* mid, const float* down, int W, float* gx, float* gy) {
    auto load = [](const float* p) {
        Float4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const Float4 two = {2, 2, 2, 2};
    int j = 0;
    for (; j + 4 <= W; j += 4) {
        const Float4 y = (load(down + j - 1) + two * load(down + j) + load(down + j + 1)) -
                         (load(up + j - 1) + two * load(up + j) + load(up + j + 1));
        const Float4 x = (load(up + j + 1) + two * load(mid + j + 1) + load(down + j + 1)) -
                         (load(up + j - 1) + two * load(mid + j - 1) + load(down + j - 1));
        std::memcpy(gy + j, &y, sizeof y);
        std::memcpy(gx + j, &x, sizeof x);
    }
    for (; j < W; ++j) {
        gy[j] = (down[j - 1] + 2 * down[j] + down[j + 1]) - (up[j - 1] + 2 * up[j] + up[j + 1]);
        gx[j] =
            (up[j + 1] + 2 * mid[j + 1] + down[j + 1]) - (up[j - 1] + 2 * mid[j - 1] + down[j - 1]);
    }
}

// values[i] /= divisor for every i; the quotients are IEEE divisions, the
// same whatever the width of the instructions.
typedef double Double2 __attribute__((vector_size(16)));
void DivideBaseline(double* values, size_t count, double divisor) {
    const Double2 by = {divisor, divisor};
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        Double2 v;
        std::memcpy(&v, values + i, sizeof v);
        v /= by;
        std::memcpy(values + i, &v, sizeof v);
    }
    for (; i < count; ++i) {
        values[i] /= divisor;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
typedef double Double4 __attribute__((vector_size(32)));
__attribute__((target("avx"))) void DivideAvx(double* values, size_t count, double divisor) {
    const Double4 by = {divisor, divisor, divisor, divisor};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Double4 v;
        std::memcpy(&v, values + i, sizeof v);
        v /= by;
        std::memcpy(values + i, &v, sizeof v);
    }
    DivideBaseline(values + i, count - i, divisor);
}
#endif

void DivideAll(double* values, size_t count, double divisor) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        DivideAvx(values, count, divisor);
        return;
    }
#endif
    DivideBaseline(values, count, divisor);
}

}  // namespace

CGradientFeatureExtractorImp::CGradientFeatureExtractorImp(std::string_view name) {
    // Anything after "GRA:" that is not a power in (0, 1] leaves the plain
    // energies, so an odd name never yields a feature the models were not
    // trained on silently bent.
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    // from_chars, not strtod: the station runs under the user's locale,
    // and a decimal comma there must not change what a template means.
    const std::string_view text = name.substr(colon + 1);
    double p = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), p);
    if (error == std::errc() && end == text.data() + text.size() && p > 0.0 && p <= 1.0) {
        m_power = p;
    }
}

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
    GradientScratch& scratch = Scratch();
    // Padded copy with a one-pixel zero border.
    const int PW = W + 2;
    std::vector<float>& p = scratch.padded;
    p.assign(static_cast<size_t>(H + 2) * PW, 0.0f);
    const uint8_t* src = image.As<uint8_t>();
    double inkSum = 0;
    int inkCount = 0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const uint8_t v = src[i * W + j];
            p[(i + 1) * PW + j + 1] = v;
            inkSum += v;
            inkCount += v >= 1;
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
    // Sobel gradients of every pixel in single precision, and the list of
    // the pixels that have one.
    scratch.gx.resize(static_cast<size_t>(H) * W);
    scratch.gy.resize(static_cast<size_t>(H) * W);
    scratch.active.resize(static_cast<size_t>(H) * W);
    scratch.rowEnd.resize(static_cast<size_t>(H));
    size_t activeCount = 0;
    for (int i = 0; i < H; ++i) {
        const float* up = p.data() + i * PW + 1;
        const float* mid = up + PW;
        const float* down = mid + PW;
        float* gxRow = scratch.gx.data() + static_cast<size_t>(i) * W;
        float* gyRow = scratch.gy.data() + static_cast<size_t>(i) * W;
        SobelRow(up, mid, down, W, gxRow, gyRow);
        for (int j = 0; j < W; ++j) {
            scratch.active[activeCount] = j;
            activeCount += gxRow[j] != 0.0f || gyRow[j] != 0.0f;
        }
        scratch.rowEnd[static_cast<size_t>(i)] = activeCount;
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
    scratch.columns.resize(static_cast<size_t>(W));
    for (int j = 0; j < W; ++j) {
        AxisSpread& spread = scratch.columns[static_cast<size_t>(j)];
        spread = SpreadOf(j, cw, m_gridCols);
        spread.offset[0] = spread.lo * dirs;
        spread.offset[1] = spread.hi * dirs;
    }
    scratch.rows.resize(static_cast<size_t>(H));
    for (int i = 0; i < H; ++i) {
        AxisSpread& spread = scratch.rows[static_cast<size_t>(i)];
        spread = SpreadOf(i, ch, m_gridRows);
        spread.offset[0] = spread.lo * m_gridCols * dirs;
        spread.offset[1] = spread.hi * m_gridCols * dirs;
    }
    // Each pixel's sector and the numerators of its two direction weights:
    // g·sin(t)/sin α and g·sin(α − t)/sin α with t = α(d + 1) − θ, expanded
    // so that no angle is needed.
    scratch.sector.resize(activeCount);
    scratch.weights.resize(2 * activeCount);
    for (size_t n = 0, i = 0; n < activeCount; ++n) {
        while (n >= scratch.rowEnd[i]) {
            ++i;
        }
        const size_t at = i * static_cast<size_t>(W) + static_cast<size_t>(scratch.active[n]);
        const double gx = scratch.gx[at];
        const double gy = scratch.gy[at];
        int d;
        if (dirs == 8) {
            d = OctantOf(gx, gy);
        } else {
            double theta = std::atan2(gy, gx);
            if (theta < 0) {
                theta += 2.0 * M_PI;
            }
            d = std::min(dirs - 1, static_cast<int>(theta / alpha));
        }
        scratch.sector[n] = d;
        scratch.weights[2 * n] = sinK[d + 1] * gx - cosK[d + 1] * gy;
        scratch.weights[2 * n + 1] = cosK[d] * gy - sinK[d] * gx;
    }
    // The divisions, the slowest step, side by side.
    DivideAll(scratch.weights.data(), scratch.weights.size(), sinAlpha);

    // Added to the cells in raster order: the order of the single-precision
    // sums is part of the result.
    float* feature = out->As<float>();
    size_t n = 0;
    for (int i = 0; i < H; ++i) {
        const AxisSpread& row = scratch.rows[static_cast<size_t>(i)];
        const size_t end = scratch.rowEnd[static_cast<size_t>(i)];
        for (; n < end; ++n) {
            const int d = scratch.sector[n];
            const int d1 = d + 1 == dirs ? 0 : d + 1;
            const double w0 = scratch.weights[2 * n];
            const double w1 = scratch.weights[2 * n + 1];
            const AxisSpread& col = scratch.columns[static_cast<size_t>(scratch.active[n])];
            for (int a = 0; a < row.count; ++a) {
                for (int b = 0; b < col.count; ++b) {
                    const double cell = row.weight[a] * col.weight[b];
                    float* f = feature + row.offset[a] + col.offset[b];
                    f[d] += static_cast<float>(w0 * cell);
                    f[d1] += static_cast<float>(w1 * cell);
                }
            }
        }
    }
    if (m_power != 1.0) {
        float* f = feature;
        for (int i = 0; i < m_gridRows * m_gridCols * dirs; ++i) {
            // Rounding in the direction split leaves tiny negative energies,
            // which have no real root.
            f[i] = f[i] > 0.0f ? static_cast<float>(std::pow(static_cast<double>(f[i]), m_power))
                               : 0.0f;
        }
    }
    return out;
}

}  // namespace velmora
