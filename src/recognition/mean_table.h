#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/double_arena.h"

namespace velmora {

// One class kept by the coarse stage: its distance and its place in the
// template.
struct RankedClass {
    double distance = 0.0;
    uint32_t index = 0;
};

// The `capacity` smallest distinct distances offered, ascending, each with
// the smallest index that offered it, so of two classes at the same distance
// the one first in file order stays, in whatever order they are offered.
// (A distance that has left the set, or was refused for not being below the
// bound, can never come back: the bound only falls.) Non-finite distances
// are refused.
class CNearestSet {
public:
    explicit CNearestSet(size_t capacity);

    // An offer must be below this to be taken (infinite while not full).
    double Bound() const;
    size_t Capacity() const { return m_capacity; }
    void Offer(double distance, uint32_t index);
    const std::vector<RankedClass>& Items() const { return m_items; }
    void Clear() { m_items.clear(); }

private:
    size_t m_capacity;
    std::vector<RankedClass> m_items;
};

// The class means of a template, held for the coarse stage's squared
// Euclidean distances.
//
// Measuring every mean in doubles is most of the time a page takes, and
// leaving a class early does not help: in the projected space the distance
// spreads evenly over all elements (over the first half of the elements the
// partial sum of nearly every class is still below the distance of the
// nearest 20). So every class is first rated cheaply as |m|² − 2·m·y + |y|²,
// m·y from 8-bit means and a 16-bit y as an exact integer sum, with a proven
// bound on how far that can lie from the double sum. Only the classes that
// could still be among the nearest (a few dozen of thousands on printed
// text) are then measured in doubles, element by element in order, exactly
// as a plain loop over one mean does; the result is the plain loop's to the
// bit. When the cheap rating cannot decide (equal distances at the edge of
// the kept set, or values too large or too small to rate safely) every class
// is measured in doubles.
//
// OfferL2 keeps its scratch space per thread: one table serves any number of
// threads at once.
class CMeanTable {
public:
    // Classes rated side by side in one group.
    static constexpr int kLanes = 32;

    // Takes `means.size()` means of `dim` doubles each, in file order.
    void Assign(const std::vector<const double*>& means, int dim);
    void Clear();
    size_t Size() const { return m_count; }
    int Dim() const { return m_dim; }

    // Offers to `kept` the squared Euclidean distance to y (Dim() doubles)
    // of every class it could take; what `kept` holds afterwards is what
    // offering every class in file order would leave.
    void OfferL2(const double* y, CNearestSet& kept) const;

    // Rates with the baseline (SSE2 or plain) code even where AVX2 is at
    // hand, so that both paths can be checked on one machine. Set it before
    // the table is shared between threads.
    void UseBaselineRating(bool on) { m_baselineOnly = on; }

    // The double distance of class c, summed in element order.
    double ExactL2(size_t c, const double* y) const;

private:
    // Every class in file order, each leaving as soon as its sum reaches the
    // bound of `kept`.
    void OfferAllExact(const double* y, CNearestSet& kept) const;

    // Class-major, as in the template; on huge pages, so that a fresh
    // process faults the means in a few pages rather than a thousand.
    CDoubleArena m_meanStore;
    double* m_means = nullptr;
    // The means as 8-bit multiples of a step per element: the rating reads
    // all of it for every character, and a quarter of the bytes of single
    // precision keeps it in the processor's cache. Group-major, then element
    // pair, then lane, then the two elements of the pair (the layout of
    // 16-bit multiply-add of pairs).
    std::vector<int8_t> m_lanes;
    size_t m_pairs = 0;               // element pairs per class, the last padded with 0
    std::vector<double> m_scale;      // the step of each element
    std::vector<double> m_roundOff;   // largest |m − q·step| of each element
    std::vector<double> m_norms;      // |m|² per class
    std::vector<int32_t> m_absSteps;  // Σ|q| per class
    int32_t m_yLimit = 0;             // largest |y| step: no integer sum can overflow
    size_t m_count = 0;
    int m_dim = 0;
    bool m_quantized = false;  // every mean small enough to rate
    bool m_baselineOnly = false;
};

}  // namespace velmora
