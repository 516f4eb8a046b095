#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// One class kept by the coarse stage: its distance and its place in the
// template.
struct RankedClass {
    double distance = 0.0;
    uint32_t index = 0;
};

// The `capacity` smallest distinct distances offered, ascending, each with
// the first index that offered it: an offer equal to a distance already held
// is refused, so of two classes at the same distance the one met first in
// file order stays. Non-finite distances are refused.
class CNearestSet {
public:
    explicit CNearestSet(size_t capacity);

    // An offer must be below this to be taken (infinite while not full).
    double Bound() const;
    void Offer(double distance, uint32_t index);
    const std::vector<RankedClass>& Items() const { return m_items; }

private:
    size_t m_capacity;
    std::vector<RankedClass> m_items;
};

// The class means of a template laid out for the coarse stage: groups of
// kLanes classes with element j of every class of a group side by side, so
// one vector instruction advances the running distance of several classes.
// Each class's sum still runs over its own elements in order, so every
// distance is bit for bit the one a plain loop over that mean gives.
class CMeanTable {
public:
    static constexpr int kLanes = 8;

    // Takes `count` means of `dim` doubles each, in file order.
    void Assign(const std::vector<const double*>& means, int dim);
    void Clear();
    size_t Size() const { return m_count; }
    int Dim() const { return m_dim; }

    // Offers every class's squared Euclidean distance to y (Dim() doubles)
    // to `kept`, in file order. A group of classes is given up once all of
    // its running sums reach the bound of `kept`: sums only grow, so none of
    // them could be taken.
    void OfferL2(const double* y, CNearestSet& kept) const;

private:
    std::vector<double> m_values;  // group-major, then element, then lane
    size_t m_count = 0;
    int m_dim = 0;
};

}  // namespace velmora
