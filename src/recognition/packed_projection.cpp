#include "recognition/packed_projection.h"

#include <cstring>

namespace velmora {

namespace {

void ApplyPlain(const double* packed, int bands, int cols, const double* v, double* sums) {
    for (int b = 0; b < bands; ++b) {
        double* s = sums + b * CPackedProjection::kBand;
        const double* column = packed + static_cast<size_t>(b) * cols * CPackedProjection::kBand;
        for (int l = 0; l < CPackedProjection::kBand; ++l) {
            s[l] = 0;
        }
        for (int k = 0; k < cols; ++k, column += CPackedProjection::kBand) {
            for (int l = 0; l < CPackedProjection::kBand; ++l) {
                s[l] += column[l] * v[k];
            }
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_HAVE_AVX_PROJECTION 1
typedef double Double4 __attribute__((vector_size(32)));

// Four independent sums of four rows each: separate multiply and add (AVX
// without FMA), as the plain loop does.
__attribute__((target("avx"))) void ApplyAvx(const double* packed, int bands, int cols,
                                             const double* v, double* sums) {
    static_assert(CPackedProjection::kBand == 16, "four vectors of four rows");
    for (int b = 0; b < bands; ++b) {
        const double* column = packed + static_cast<size_t>(b) * cols * CPackedProjection::kBand;
        Double4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (int k = 0; k < cols; ++k, column += CPackedProjection::kBand) {
            const Double4 x = {v[k], v[k], v[k], v[k]};
            Double4 a[4];
            std::memcpy(a, column, sizeof a);
            s0 += a[0] * x;
            s1 += a[1] * x;
            s2 += a[2] * x;
            s3 += a[3] * x;
        }
        const Double4 all[4] = {s0, s1, s2, s3};
        std::memcpy(sums + b * CPackedProjection::kBand, all, sizeof all);
    }
}
#endif

}  // namespace

bool CPackedProjection::Assign(const OCRMatrix& projection) {
    Clear();
    if (projection.type != kOcrDouble || !projection.HasStorage() || projection.Count() == 0) {
        return false;
    }
    const int bands = (projection.rows + kBand - 1) / kBand;
    m_packed.assign(static_cast<size_t>(bands) * projection.cols * kBand, 0.0);
    const double* a = projection.As<double>();
    for (int r = 0; r < projection.rows; ++r) {
        double* band = m_packed.data() + static_cast<size_t>(r / kBand) * projection.cols * kBand;
        for (int k = 0; k < projection.cols; ++k) {
            band[static_cast<size_t>(k) * kBand + r % kBand] = a[static_cast<size_t>(r) * projection.cols + k];
        }
    }
    m_rows = projection.rows;
    m_cols = projection.cols;
    m_source = &projection;
    return true;
}

void CPackedProjection::Clear() {
    m_packed = {};
    m_rows = 0;
    m_cols = 0;
    m_source = nullptr;
}

void CPackedProjection::Apply(const double* v, double* out) const {
    const int bands = (m_rows + kBand - 1) / kBand;
    // Whole bands are computed; the rows past the end are dropped.
    thread_local std::vector<double> sums;
    sums.resize(static_cast<size_t>(bands) * kBand);
#ifdef VELMORA_HAVE_AVX_PROJECTION
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        ApplyAvx(m_packed.data(), bands, m_cols, v, sums.data());
    } else {
        ApplyPlain(m_packed.data(), bands, m_cols, v, sums.data());
    }
#else
    ApplyPlain(m_packed.data(), bands, m_cols, v, sums.data());
#endif
    std::memcpy(out, sums.data(), static_cast<size_t>(m_rows) * sizeof(double));
}

}  // namespace velmora
