#include "recognition/mean_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Largest magnitude of an element rated in single precision: products stay
// below 1e30 and sums of them far below the single-precision limit.
constexpr double kSingleLimit = 1e15;
// Largest 16-bit multiple a mean element is stored as.
constexpr double kQuantumSteps = 32000.0;

// Four and eight floats: an SSE register (the x86-64 baseline) and an AVX
// register. GCC and Clang turn the arithmetic on them into packed
// instructions.
typedef float Quad __attribute__((vector_size(16)));
typedef float Octet __attribute__((vector_size(32)));
typedef int16_t Short4 __attribute__((vector_size(8)));
typedef int16_t Short8 __attribute__((vector_size(16)));
static_assert(CMeanTable::kLanes == 32, "eight SSE or four AVX sums per group");

// The single-precision dot products of y with the 16-bit means of every
// class of `groups` groups, into dots (kLanes per group); eight independent
// sums keep the adder busy.
void RateGroupsSse(const int16_t* lanes, const float* yf, size_t k, size_t groups, float* dots) {
    for (size_t g = 0; g < groups; ++g) {
        const int16_t* row = lanes + g * k * CMeanTable::kLanes;
        Quad s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {}, s5 = {}, s6 = {}, s7 = {};
        for (size_t e = 0; e < k; ++e, row += CMeanTable::kLanes) {
            const float v = yf[e];
            const Quad yy = {v, v, v, v};
            Short4 q[8];
            std::memcpy(q, row, sizeof q);
            s0 += __builtin_convertvector(q[0], Quad) * yy;
            s1 += __builtin_convertvector(q[1], Quad) * yy;
            s2 += __builtin_convertvector(q[2], Quad) * yy;
            s3 += __builtin_convertvector(q[3], Quad) * yy;
            s4 += __builtin_convertvector(q[4], Quad) * yy;
            s5 += __builtin_convertvector(q[5], Quad) * yy;
            s6 += __builtin_convertvector(q[6], Quad) * yy;
            s7 += __builtin_convertvector(q[7], Quad) * yy;
        }
        const Quad sums[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
        std::memcpy(dots + g * CMeanTable::kLanes, sums, sizeof sums);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_HAVE_AVX2_RATING 1
// The same with AVX2 and fused multiply-add, for processors that have them:
// the ratings only need to stay within their bound, which fused operations
// keep as well.
__attribute__((target("avx2,fma"))) void RateGroupsAvx2(const int16_t* lanes, const float* yf,
                                                        size_t k, size_t groups, float* dots) {
    for (size_t g = 0; g < groups; ++g) {
        const int16_t* row = lanes + g * k * CMeanTable::kLanes;
        Octet s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (size_t e = 0; e < k; ++e, row += CMeanTable::kLanes) {
            const float v = yf[e];
            const Octet yy = {v, v, v, v, v, v, v, v};
            Short8 q[4];
            std::memcpy(q, row, sizeof q);
            s0 += __builtin_convertvector(q[0], Octet) * yy;
            s1 += __builtin_convertvector(q[1], Octet) * yy;
            s2 += __builtin_convertvector(q[2], Octet) * yy;
            s3 += __builtin_convertvector(q[3], Octet) * yy;
        }
        const Octet sums[4] = {s0, s1, s2, s3};
        std::memcpy(dots + g * CMeanTable::kLanes, sums, sizeof sums);
    }
}
#endif

void RateGroups(const int16_t* lanes, const float* yf, size_t k, size_t groups, float* dots,
                bool baselineOnly) {
#ifdef VELMORA_HAVE_AVX2_RATING
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && !baselineOnly) {
        RateGroupsAvx2(lanes, yf, k, groups, dots);
        return;
    }
#endif
    RateGroupsSse(lanes, yf, k, groups, dots);
}

}  // namespace

CNearestSet::CNearestSet(size_t capacity) : m_capacity(std::max<size_t>(1, capacity)) {
    m_items.reserve(m_capacity + 1);
}

double CNearestSet::Bound() const {
    return m_items.size() < m_capacity ? HUGE_VAL : m_items.back().distance;
}

void CNearestSet::Offer(double distance, uint32_t index) {
    if (!std::isfinite(distance) || !(distance < Bound())) {
        return;
    }
    auto at = std::lower_bound(
        m_items.begin(), m_items.end(), distance,
        [](const RankedClass& item, double value) { return item.distance < value; });
    if (at != m_items.end() && at->distance == distance) {
        at->index = std::min(at->index, index);
        return;
    }
    m_items.insert(at, RankedClass{distance, index});
    if (m_items.size() > m_capacity) {
        m_items.pop_back();
    }
}

void CMeanTable::Clear() {
    m_means = {};
    m_lanes = {};
    m_scale = {};
    m_roundOff = {};
    m_norms = {};
    m_count = 0;
    m_dim = 0;
    m_singleOk = false;
}

void CMeanTable::Assign(const std::vector<const double*>& means, int dim) {
    Clear();
    if (dim <= 0 || means.empty()) {
        return;
    }
    const size_t k = static_cast<size_t>(dim);
    const size_t groups = (means.size() + kLanes - 1) / kLanes;
    m_means.resize(means.size() * k);
    m_norms.resize(means.size());
    m_lanes.assign(groups * k * kLanes, 0);
    m_scale.assign(k, 1.0);
    m_roundOff.assign(k, 0.0);
    m_singleOk = true;
    for (size_t c = 0; c < means.size(); ++c) {
        std::copy_n(means[c], k, m_means.begin() + static_cast<ptrdiff_t>(c * k));
        double norm = 0;
        for (size_t j = 0; j < k; ++j) {
            const double v = means[c][j];
            norm += v * v;
            m_singleOk = m_singleOk && std::fabs(v) < kSingleLimit;  // false for NaN
        }
        m_norms[c] = norm;
    }
    if (!m_singleOk) {
        m_count = means.size();
        m_dim = dim;
        return;
    }
    // Each element as a 16-bit multiple of a step of its own, chosen so that
    // the largest magnitude of that element over all classes fits; the
    // largest round-off of each element is kept for the rating's bound.
    std::vector<double> largest(k, 0.0);
    for (size_t c = 0; c < means.size(); ++c) {
        for (size_t j = 0; j < k; ++j) {
            largest[j] = std::max(largest[j], std::fabs(means[c][j]));
        }
    }
    for (size_t j = 0; j < k; ++j) {
        // Elements too small for a sensible step are stored as 0; their
        // round-off, measured below, is the element itself.
        m_scale[j] = largest[j] > 1e-200 ? largest[j] / kQuantumSteps : 1.0;
    }
    for (size_t c = 0; c < means.size(); ++c) {
        int16_t* lanes = m_lanes.data() + (c / kLanes) * k * kLanes + c % kLanes;
        for (size_t j = 0; j < k; ++j) {
            const double q = std::nearbyint(means[c][j] / m_scale[j]);
            lanes[j * kLanes] = static_cast<int16_t>(q);
            m_roundOff[j] = std::max(m_roundOff[j], std::fabs(means[c][j] - q * m_scale[j]));
        }
    }
    m_count = means.size();
    m_dim = dim;
}

double CMeanTable::ExactL2(size_t c, const double* y) const {
    const double* mean = m_means.data() + c * static_cast<size_t>(m_dim);
    double sum = 0;
    for (int j = 0; j < m_dim; ++j) {
        const double diff = mean[j] - y[j];
        sum += diff * diff;
    }
    return sum;
}

void CMeanTable::OfferAllExact(const double* y, CNearestSet& kept) const {
    for (size_t c = 0; c < m_count; ++c) {
        const double* mean = m_means.data() + c * static_cast<size_t>(m_dim);
        const double bound = kept.Bound();
        double sum = 0;
        int j = 0;
        for (; j < m_dim && sum < bound; ++j) {
            const double diff = mean[j] - y[j];
            sum += diff * diff;
        }
        if (j == m_dim) {
            kept.Offer(sum, static_cast<uint32_t>(c));
        }
    }
}

void CMeanTable::OfferL2(const double* y, CNearestSet& kept) const {
    if (m_count == 0) {
        return;
    }
    const size_t k = static_cast<size_t>(m_dim);
    bool single = m_singleOk && kept.Items().empty();
    std::vector<float> yf(k);
    double yNorm = 0;
    double roundOff = 0;  // Σ |y_j|·(largest round-off of element j)
    for (size_t j = 0; j < k && single; ++j) {
        single = std::fabs(y[j]) < kSingleLimit;  // also false for NaN
        if (!single) {
            break;
        }
        yf[j] = static_cast<float>(y[j] * m_scale[j]);
        yNorm += y[j] * y[j];
        roundOff += std::fabs(y[j]) * m_roundOff[j];
    }
    if (!single) {
        OfferAllExact(y, kept);
        return;
    }

    // Cheap ratings: |m|² − 2·m·y + |y|² with m·y from the 16-bit means in
    // single precision.
    const size_t groups = (m_count + kLanes - 1) / kLanes;
    std::vector<float> dots(groups * kLanes);
    RateGroups(m_lanes.data(), yf.data(), k, groups, dots.data(), m_baselineOnly);
    // How far a rating can be from the double sum. The 16-bit means move
    // m·y by at most roundOff. Rounding y·step to single precision and
    // summing k products in it (k/8 per lane, fused or not) moves it by at
    // most about (k/8 + 3)·2⁻²⁴·Σ|q_j·step_j·y_j| ≤ (k/8 + 3)·2⁻²⁴·
    // (|m|·|y| + roundOff), and |m|·|y| ≤ (|m|² + |y|²)/2. The rating holds
    // m·y twice; the margin allows more than that, plus the double roundings
    // and values near the single-precision underflow:
    //   2.05·roundOff + relative·(|m|² + |y|² + 2·roundOff) + 1e-30·(1 + |m|² + |y|²).
    const double relative = 2.0 * (static_cast<double>(k) + 8.0) * std::ldexp(1.0, -24);
    const double marginBase = 2.05 * roundOff + relative * (yNorm + 2.0 * roundOff) + 1e-30 * (1.0 + yNorm);
    const double marginPerNorm = relative + 1e-30;

    // The lowest each class can lie at, and U: at least `capacity` classes
    // lie at or below it for certain.
    const size_t capacity = kept.Capacity();
    if (m_count < capacity) {
        OfferAllExact(y, kept);
        return;
    }
    std::vector<double> lowest(m_count);
    std::vector<double> highest;  // the smallest upper ends, ascending
    highest.reserve(capacity + 1);
    for (size_t c = 0; c < m_count; ++c) {
        const double rating = m_norms[c] - 2.0 * static_cast<double>(dots[c]) + yNorm;
        const double margin = marginBase + marginPerNorm * m_norms[c];
        lowest[c] = rating - margin;
        const double high = rating + margin;
        if (!std::isfinite(high) || (highest.size() == capacity && !(high < highest.back()))) {
            continue;
        }
        highest.insert(std::upper_bound(highest.begin(), highest.end(), high), high);
        if (highest.size() > capacity) {
            highest.pop_back();
        }
    }
    if (highest.size() < capacity) {
        OfferAllExact(y, kept);
        return;
    }
    const double limit = highest.back();
    for (size_t c = 0; c < m_count; ++c) {
        if (!(lowest[c] > limit)) {
            kept.Offer(ExactL2(c, y), static_cast<uint32_t>(c));
        }
    }
    // Every class left out lies above `limit`. If the set is full of
    // distances at or below it, none of them could have entered or tied;
    // otherwise (equal distances) measure them all.
    if (!(kept.Bound() <= limit)) {
        kept.Clear();
        OfferAllExact(y, kept);
    }
}

}  // namespace velmora
