#include "recognition/mean_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// Largest magnitude of a mean or y element rated cheaply: squares and sums
// of them stay far from overflowing a double.
constexpr double kRateLimit = 1e100;
// Largest 8-bit multiple a mean element is stored as.
constexpr int kMeanSteps = 127;
// Largest 16-bit multiple a y element is stored as.
constexpr int32_t kYSteps = 32767;

// y as one 32-bit word per element pair: the 16-bit multiple of element 2p
// in the low half, of element 2p + 1 in the high half.
int32_t PackPair(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_HAVE_X86_RATING 1

// SSE2, the x86-64 baseline: four classes per multiply-add of pairs.
void RateGroupsSse2(const int8_t* lanes, const int32_t* yPairs, size_t pairs, size_t groups,
                    int32_t* dots) {
    for (size_t g = 0; g < groups; ++g) {
        const int8_t* row = lanes + g * pairs * 2 * CMeanTable::kLanes;
        __m128i s[8];
        for (__m128i& v : s) {
            v = _mm_setzero_si128();
        }
        for (size_t p = 0; p < pairs; ++p, row += 2 * CMeanTable::kLanes) {
            const __m128i yy = _mm_set1_epi32(yPairs[p]);
            for (int i = 0; i < 4; ++i) {
                const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * i));
                // Sign extension of bytes to 16 bits: each byte in the high
                // half of a 16-bit word, then an arithmetic shift.
                const __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(q, q), 8);
                const __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(q, q), 8);
                s[2 * i] = _mm_add_epi32(s[2 * i], _mm_madd_epi16(lo, yy));
                s[2 * i + 1] = _mm_add_epi32(s[2 * i + 1], _mm_madd_epi16(hi, yy));
            }
        }
        for (int i = 0; i < 8; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dots + g * CMeanTable::kLanes + 4 * i),
                             s[i]);
        }
    }
}

// AVX2: eight classes per multiply-add.
__attribute__((target("avx2"))) void RateGroupsAvx2(const int8_t* lanes, const int32_t* yPairs,
                                                    size_t pairs, size_t groups, int32_t* dots) {
    for (size_t g = 0; g < groups; ++g) {
        const int8_t* row = lanes + g * pairs * 2 * CMeanTable::kLanes;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (size_t p = 0; p < pairs; ++p, row += 2 * CMeanTable::kLanes) {
            const __m256i yy = _mm256_set1_epi32(yPairs[p]);
            const __m128i* q = reinterpret_cast<const __m128i*>(row);
            s0 = _mm256_add_epi32(s0,
                                  _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128(q)), yy));
            s1 = _mm256_add_epi32(
                s1, _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128(q + 1)), yy));
            s2 = _mm256_add_epi32(
                s2, _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128(q + 2)), yy));
            s3 = _mm256_add_epi32(
                s3, _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128(q + 3)), yy));
        }
        __m256i* out = reinterpret_cast<__m256i*>(dots + g * CMeanTable::kLanes);
        _mm256_storeu_si256(out, s0);
        _mm256_storeu_si256(out + 1, s1);
        _mm256_storeu_si256(out + 2, s2);
        _mm256_storeu_si256(out + 3, s3);
    }
}

void RateGroups(const int8_t* lanes, const int32_t* yPairs, size_t pairs, size_t groups,
                int32_t* dots, bool baselineOnly) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && !baselineOnly) {
        RateGroupsAvx2(lanes, yPairs, pairs, groups, dots);
    } else {
        RateGroupsSse2(lanes, yPairs, pairs, groups, dots);
    }
}
#else
// The integer dot products of y with the 8-bit means of every class of
// `groups` groups, into dots (kLanes per group). Every path gives the same
// integers: the sums are exact.
void RateGroups(const int8_t* lanes, const int32_t* yPairs, size_t pairs, size_t groups,
                int32_t* dots, bool) {
    for (size_t g = 0; g < groups; ++g) {
        const int8_t* row = lanes + g * pairs * 2 * CMeanTable::kLanes;
        int32_t* out = dots + g * CMeanTable::kLanes;
        std::fill_n(out, CMeanTable::kLanes, 0);
        for (size_t p = 0; p < pairs; ++p, row += 2 * CMeanTable::kLanes) {
            const int32_t low = static_cast<int16_t>(yPairs[p] & 0xffff);
            const int32_t high = static_cast<int16_t>(static_cast<uint32_t>(yPairs[p]) >> 16);
            for (int l = 0; l < CMeanTable::kLanes; ++l) {
                out[l] += row[2 * l] * low + row[2 * l + 1] * high;
            }
        }
    }
}
#endif

// Per-call terms of every class's range (see OfferL2).
struct RangeTerms {
    double u, yNorm, marginBase, marginPerStep, relative;
};

// lowest and high of every class: rating ∓ margin. The same operations in
// the same order on every path (no fused multiply-add), so every path gives
// the same numbers.
void ClassRangesPlain(const RangeTerms& t, const int32_t* dots, const int32_t* absSteps,
                      const double* norms, size_t count, double* lowest, double* high) {
    for (size_t c = 0; c < count; ++c) {
        const double uDot = t.u * static_cast<double>(dots[c]);
        const double rating = norms[c] - 2.0 * uDot + t.yNorm;
        const double margin = t.marginBase + t.marginPerStep * static_cast<double>(absSteps[c]) +
                              t.relative * (norms[c] + 2.0 * std::fabs(uDot));
        lowest[c] = rating - margin;
        high[c] = rating + margin;
    }
}

#ifdef VELMORA_HAVE_X86_RATING
__attribute__((target("avx2"))) void ClassRangesAvx2(const RangeTerms& t, const int32_t* dots,
                                                     const int32_t* absSteps, const double* norms,
                                                     size_t count, double* lowest, double* high) {
    const __m256d u = _mm256_set1_pd(t.u), yNorm = _mm256_set1_pd(t.yNorm);
    const __m256d base = _mm256_set1_pd(t.marginBase), perStep = _mm256_set1_pd(t.marginPerStep);
    const __m256d relative = _mm256_set1_pd(t.relative), two = _mm256_set1_pd(2.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    size_t c = 0;
    for (; c + 4 <= count; c += 4) {
        const __m256d dot =
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + c)));
        const __m256d steps =
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(absSteps + c)));
        const __m256d norm = _mm256_loadu_pd(norms + c);
        const __m256d uDot = _mm256_mul_pd(u, dot);
        const __m256d rating = _mm256_add_pd(_mm256_sub_pd(norm, _mm256_mul_pd(two, uDot)), yNorm);
        const __m256d absUDot = _mm256_andnot_pd(sign, uDot);
        const __m256d margin = _mm256_add_pd(
            _mm256_add_pd(base, _mm256_mul_pd(perStep, steps)),
            _mm256_mul_pd(relative, _mm256_add_pd(norm, _mm256_mul_pd(two, absUDot))));
        _mm256_storeu_pd(lowest + c, _mm256_sub_pd(rating, margin));
        _mm256_storeu_pd(high + c, _mm256_add_pd(rating, margin));
    }
    ClassRangesPlain(t, dots + c, absSteps + c, norms + c, count - c, lowest + c, high + c);
}
#endif

void ClassRanges(const RangeTerms& t, const int32_t* dots, const int32_t* absSteps,
                 const double* norms, size_t count, double* lowest, double* high,
                 bool baselineOnly) {
#ifdef VELMORA_HAVE_X86_RATING
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && !baselineOnly) {
        ClassRangesAvx2(t, dots, absSteps, norms, count, lowest, high);
        return;
    }
#endif
    (void)baselineOnly;
    ClassRangesPlain(t, dots, absSteps, norms, count, lowest, high);
}

// Per-thread scratch space of OfferL2, kept between calls so that rating a
// character allocates nothing once a thread has rated one.
struct RatingScratch {
    std::vector<int32_t> yPairs;
    std::vector<int32_t> dots;
    std::vector<double> lowest, high;  // each class's range
    std::vector<double> highest;
    std::vector<uint32_t> survivors;  // classes measured in doubles
    std::vector<double> exact;        // their distances
};

RatingScratch& Scratch() {
    thread_local RatingScratch scratch;
    return scratch;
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
    m_meanStore.Clear();
    m_means = nullptr;
    m_lanes = {};
    m_pairs = 0;
    m_scale = {};
    m_roundOff = {};
    m_norms = {};
    m_absSteps = {};
    m_yLimit = 0;
    m_count = 0;
    m_dim = 0;
    m_quantized = false;
}

void CMeanTable::Assign(const std::vector<const double*>& means, int dim) {
    Clear();
    if (dim <= 0 || means.empty()) {
        return;
    }
    const size_t k = static_cast<size_t>(dim);
    m_means = m_meanStore.Allocate(means.size() * k);
    if (!m_means) {
        throw std::bad_alloc();
    }
    m_norms.resize(means.size());
    m_quantized = true;
    for (size_t c = 0; c < means.size(); ++c) {
        std::copy_n(means[c], k, m_means + c * k);
        double norm = 0;
        for (size_t j = 0; j < k; ++j) {
            const double v = means[c][j];
            norm += v * v;
            m_quantized = m_quantized && std::fabs(v) < kRateLimit;  // false for NaN
        }
        m_norms[c] = norm;
    }
    m_count = means.size();
    m_dim = dim;
    // The integer sum of a class is at most 2·pairs·kMeanSteps·yLimit.
    const size_t pairs = (k + 1) / 2;
    const double yLimit =
        std::min<double>(kYSteps, std::floor(std::numeric_limits<int32_t>::max() /
                                             (2.0 * kMeanSteps * static_cast<double>(pairs))));
    if (!m_quantized || yLimit < 1) {
        m_quantized = false;
        return;
    }
    m_yLimit = static_cast<int32_t>(yLimit);
    m_pairs = pairs;
    // Each element as an 8-bit multiple of a step of its own, chosen so that
    // the largest magnitude of that element over all classes fits; the
    // largest round-off of each element is kept for the rating's bound.
    m_scale.assign(k, 1.0);
    m_roundOff.assign(k, 0.0);
    std::vector<double> largest(k, 0.0);
    for (size_t c = 0; c < means.size(); ++c) {
        for (size_t j = 0; j < k; ++j) {
            largest[j] = std::max(largest[j], std::fabs(means[c][j]));
        }
    }
    for (size_t j = 0; j < k; ++j) {
        // Elements too small for a sensible step are stored as 0; their
        // round-off, measured below, is the element itself.
        m_scale[j] = largest[j] > 1e-200 ? largest[j] / kMeanSteps : 1.0;
    }
    const size_t groups = (means.size() + kLanes - 1) / kLanes;
    m_lanes.assign(groups * pairs * 2 * kLanes, 0);
    m_absSteps.assign(means.size(), 0);
    for (size_t c = 0; c < means.size(); ++c) {
        int8_t* lane = m_lanes.data() + (c / kLanes) * pairs * 2 * kLanes + 2 * (c % kLanes);
        for (size_t j = 0; j < k; ++j) {
            const double q =
                std::clamp(std::nearbyint(means[c][j] / m_scale[j]),
                           -static_cast<double>(kMeanSteps), static_cast<double>(kMeanSteps));
            lane[(j / 2) * 2 * kLanes + j % 2] = static_cast<int8_t>(q);
            m_absSteps[c] += static_cast<int32_t>(std::fabs(q));
            m_roundOff[j] = std::max(m_roundOff[j], std::fabs(means[c][j] - q * m_scale[j]));
        }
    }
}

double CMeanTable::ExactL2(size_t c, const double* y) const {
    const double* mean = m_means + c * static_cast<size_t>(m_dim);
    double sum = 0;
    for (int j = 0; j < m_dim; ++j) {
        const double diff = mean[j] - y[j];
        sum += diff * diff;
    }
    return sum;
}

void CMeanTable::OfferAllExact(const double* y, CNearestSet& kept) const {
    for (size_t c = 0; c < m_count; ++c) {
        const double* mean = m_means + c * static_cast<size_t>(m_dim);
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
    const size_t capacity = kept.Capacity();
    if (!m_quantized || !kept.Items().empty() || m_count < capacity) {
        OfferAllExact(y, kept);
        return;
    }
    RatingScratch& scratch = Scratch();
    // z_j = y_j·step_j, the multiplier of the 8-bit mean q_j; stored as the
    // 16-bit multiple r_j of one step u for all elements.
    double zLargest = 0;
    double yNorm = 0;
    double roundOff = 0;  // Σ |y_j|·(largest round-off of element j)
    for (size_t j = 0; j < k; ++j) {
        if (!(std::fabs(y[j]) < kRateLimit)) {  // also NaN
            OfferAllExact(y, kept);
            return;
        }
        zLargest = std::max(zLargest, std::fabs(y[j] * m_scale[j]));
        yNorm += y[j] * y[j];
        roundOff += std::fabs(y[j]) * m_roundOff[j];
    }
    if (zLargest > 0 && zLargest < 1e-250) {
        OfferAllExact(y, kept);  // a step u that small would underflow
        return;
    }
    const double u = zLargest > 0 ? zLargest / m_yLimit : 1.0;
    scratch.yPairs.assign(m_pairs, 0);
    for (size_t p = 0; p < m_pairs; ++p) {
        int16_t r[2] = {0, 0};
        for (size_t e = 0; e < 2 && 2 * p + e < k; ++e) {
            const double z = y[2 * p + e] * m_scale[2 * p + e];
            r[e] = static_cast<int16_t>(std::clamp(std::nearbyint(z / u),
                                                   -static_cast<double>(m_yLimit),
                                                   static_cast<double>(m_yLimit)));
        }
        scratch.yPairs[p] = PackPair(r[0], r[1]);
    }

    // Cheap ratings: |m|² − 2·u·I + |y|² with I = Σ q_j·r_j exact.
    const size_t groups = (m_count + kLanes - 1) / kLanes;
    scratch.dots.resize(groups * kLanes);
    RateGroups(m_lanes.data(), scratch.yPairs.data(), m_pairs, groups, scratch.dots.data(),
               m_baselineOnly);
    // How far a rating can be from the double sum D of ExactL2. With
    // m_j = q_j·step_j + e_j (|e_j| ≤ roundOff_j):
    //   m·y = Σ q_j·z_j + Σ e_j·y_j,  |Σ e_j·y_j| ≤ roundOff,
    // and z_j lies within 0.5·u (plus rounding, < 0.52·u in all) of u·r_j,
    // so |m·y − u·I| ≤ roundOff + 0.52·u·Σ|q_j|. The rating holds m·y twice.
    // The double roundings of |m|², |y|², u·I, the rating and D itself are
    // each far below (4k + 16)·2⁻⁵²·(|m|² + |y|² + 2·u·|I|); the absolute
    // term covers results near the double underflow.
    const double relative = (4.0 * static_cast<double>(k) + 16.0) * std::ldexp(1.0, -52);
    const double marginBase = 2.01 * roundOff + relative * yNorm + 1e-280;
    const double marginPerStep = 2.01 * 0.52 * u;

    // The lowest each class can lie at, and U: at least `capacity` classes
    // lie at or below it for certain.
    // First every class's range, a loop the compiler turns into packed
    // instructions, then the search for U over the upper ends.
    scratch.lowest.resize(m_count);
    scratch.high.resize(m_count);
    const RangeTerms terms{u, yNorm, marginBase, marginPerStep, relative};
    ClassRanges(terms, scratch.dots.data(), m_absSteps.data(), m_norms.data(), m_count,
                scratch.lowest.data(), scratch.high.data(), m_baselineOnly);
    std::vector<double>& highest = scratch.highest;  // the smallest upper ends, ascending
    highest.clear();
    for (size_t c = 0; c < m_count; ++c) {
        const double high = scratch.high[c];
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
    // The few classes left lie anywhere in the table: all their means are
    // asked for before the first is measured, so their fetches overlap.
    scratch.survivors.clear();
    for (size_t c = 0; c < m_count; ++c) {
        if (!(scratch.lowest[c] > limit)) {
            scratch.survivors.push_back(static_cast<uint32_t>(c));
            const double* mean = m_means + c * k;
            for (size_t j = 0; j < k; j += 8) {  // one 64-byte line per step
                __builtin_prefetch(mean + j);
            }
        }
    }
    // Four classes side by side: four independent sums, each still in
    // element order, so every distance is ExactL2's to the bit.
    const std::vector<uint32_t>& survivors = scratch.survivors;
    scratch.exact.resize(survivors.size());
    size_t s = 0;
    for (; s + 4 <= survivors.size(); s += 4) {
        const double* m0 = m_means + survivors[s] * k;
        const double* m1 = m_means + survivors[s + 1] * k;
        const double* m2 = m_means + survivors[s + 2] * k;
        const double* m3 = m_means + survivors[s + 3] * k;
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (size_t j = 0; j < k; ++j) {
            const double d0 = m0[j] - y[j], d1 = m1[j] - y[j], d2 = m2[j] - y[j], d3 = m3[j] - y[j];
            s0 += d0 * d0;
            s1 += d1 * d1;
            s2 += d2 * d2;
            s3 += d3 * d3;
        }
        scratch.exact[s] = s0;
        scratch.exact[s + 1] = s1;
        scratch.exact[s + 2] = s2;
        scratch.exact[s + 3] = s3;
    }
    for (; s < survivors.size(); ++s) {
        scratch.exact[s] = ExactL2(survivors[s], y);
    }
    for (size_t i = 0; i < survivors.size(); ++i) {
        kept.Offer(scratch.exact[i], survivors[i]);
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
