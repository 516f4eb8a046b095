#include "recognition/mean_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Two doubles: the SSE2 register every x86-64 machine has. GCC and Clang
// turn the arithmetic on it into packed instructions on any target.
typedef double Pair __attribute__((vector_size(16)));
constexpr int kPairs = CMeanTable::kLanes / 2;
// Elements between two looks at whether a group can be given up: often
// enough to save most of the work, rarely enough not to cost it.
constexpr int kCheckEvery = 8;

Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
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
        return;
    }
    m_items.insert(at, RankedClass{distance, index});
    if (m_items.size() > m_capacity) {
        m_items.pop_back();
    }
}

void CMeanTable::Clear() {
    m_values.clear();
    m_values.shrink_to_fit();
    m_count = 0;
    m_dim = 0;
}

void CMeanTable::Assign(const std::vector<const double*>& means, int dim) {
    Clear();
    if (dim <= 0 || means.empty()) {
        return;
    }
    const size_t groups = (means.size() + kLanes - 1) / kLanes;
    // Lanes past the last class hold infinity: their sums reach any bound at
    // once and never keep a group alive.
    m_values.assign(groups * static_cast<size_t>(dim) * kLanes, HUGE_VAL);
    for (size_t c = 0; c < means.size(); ++c) {
        double* group = m_values.data() + (c / kLanes) * static_cast<size_t>(dim) * kLanes;
        const size_t lane = c % kLanes;
        for (int j = 0; j < dim; ++j) {
            group[static_cast<size_t>(j) * kLanes + lane] = means[c][j];
        }
    }
    m_count = means.size();
    m_dim = dim;
}

void CMeanTable::OfferL2(const double* y, CNearestSet& kept) const {
    const size_t groups = (m_count + kLanes - 1) / kLanes;
    for (size_t g = 0; g < groups; ++g) {
        const double* group = m_values.data() + g * static_cast<size_t>(m_dim) * kLanes;
        Pair sum[kPairs] = {};
        const double bound = kept.Bound();
        bool givenUp = false;
        for (int j = 0; j < m_dim && !givenUp; j += kCheckEvery) {
            const int end = std::min(m_dim, j + kCheckEvery);
            for (int e = j; e < end; ++e) {
                const Pair yy = {y[e], y[e]};
                const double* row = group + static_cast<size_t>(e) * kLanes;
                for (int p = 0; p < kPairs; ++p) {
                    const Pair diff = LoadPair(row + 2 * p) - yy;
                    sum[p] += diff * diff;
                }
            }
            givenUp = true;
            for (int p = 0; p < kPairs && givenUp; ++p) {
                givenUp = sum[p][0] >= bound && sum[p][1] >= bound;
            }
        }
        if (givenUp) {
            continue;
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            const size_t index = g * kLanes + lane;
            if (index >= m_count) {
                break;
            }
            kept.Offer(sum[lane / 2][lane % 2], static_cast<uint32_t>(index));
        }
    }
}

}  // namespace velmora
