/*
 * Packs a double projection matrix into 16-row bands and multiplies it by a vector. The work is
 * done by a plain loop or an AVX version chosen at run time. Assign copies and repacks the matrix.
 * Apply computes whole bands into per-thread scratch and copies out only the real rows.
 */
#include "recognition/packed_projection.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// For band b, sums[b·16 + l] accumulates row b·16 + l over columns 0 … cols−1 in order, reading 16
// contiguous doubles per column.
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
// Lets Apply choose at run time between the two versions.
#define VELMORA_HAVE_AVX_PROJECTION 1

// Four independent sums of four rows each: separate multiply and add (AVX
// without FMA), as the plain loop does.
__attribute__((target("avx"))) void ApplyAvx(const double* packed, int bands, int cols,
                                             const double* v, double* sums) {
    // The four accumulators cover exactly 16 rows, so any other band size would leave rows
    // unsummed.
    static_assert(CPackedProjection::kBand == 16, "four vectors of four rows");
    for (int b = 0; b < bands; ++b) {
        const double* column = packed + static_cast<size_t>(b) * cols * CPackedProjection::kBand;
        __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < cols; ++k, column += CPackedProjection::kBand) {
            const __m256d x = _mm256_broadcast_sd(v + k);
            // Unaligned loads and stores are used because neither the packed vector nor sums is
            // guaranteed to be 32-byte aligned.
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_loadu_pd(column), x));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_loadu_pd(column + 4), x));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(_mm256_loadu_pd(column + 8), x));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_loadu_pd(column + 12), x));
        }
        double* out = sums + b * CPackedProjection::kBand;
        _mm256_storeu_pd(out, s0);
        _mm256_storeu_pd(out + 4, s1);
        _mm256_storeu_pd(out + 8, s2);
        _mm256_storeu_pd(out + 12, s3);
    }
}
#endif

}  // namespace

bool CPackedProjection::Assign(const OCRMatrix& projection) {
    Clear();
    if (projection.type != kOcrDouble || !projection.HasStorage() || projection.Count() == 0) {
        return false;
    }
    // Rows round up to whole bands. For example, 20 rows of 3 columns give 2 bands and 96 doubles,
    // with rows 20–31 left at 0. Element (17, 2) goes to 48 + 2·16 + 1 = 81.
    const int bands = (projection.rows + kBand - 1) / kBand;
    m_packed.assign(static_cast<size_t>(bands) * projection.cols * kBand, 0.0);
    const double* a = projection.As<double>();
    for (int r = 0; r < projection.rows; ++r) {
        double* band = m_packed.data() + static_cast<size_t>(r / kBand) * projection.cols * kBand;
        for (int k = 0; k < projection.cols; ++k) {
            band[static_cast<size_t>(k) * kBand + r % kBand] =
                a[static_cast<size_t>(r) * projection.cols + k];
        }
    }
    m_rows = projection.rows;
    m_cols = projection.cols;
    // Only the address is kept, and the packed copy does not read the source afterwards.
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
    // Asks the CPU once, on the first call, and reuses the answer.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        ApplyAvx(m_packed.data(), bands, m_cols, v, sums.data());
    } else {
        ApplyPlain(m_packed.data(), bands, m_cols, v, sums.data());
    }
#else
    ApplyPlain(m_packed.data(), bands, m_cols, v, sums.data());
#endif
    // v must hold Cols() doubles. On an empty projection there are no bands, and nothing is
    // copied.
    std::memcpy(out, sums.data(), static_cast<size_t>(m_rows) * sizeof(double));
}

}  // namespace velmora
