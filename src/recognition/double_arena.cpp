#include "recognition/double_arena.h"

#include <sys/mman.h>

#include <algorithm>

namespace velmora {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Blocks grow with what the arena holds, from kFirstBlock to kLargestBlock:
// a small template costs little more than its size, a large one needs a
// handful of blocks, and the unused tail of the last block is never touched.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{16} << 20;

// Allocates `bytes` (rounded up to whole huge pages) aligned to a huge page
// and asks the kernel to back it with huge pages; free with std::free. Null
// when memory runs out.
void* AllocateHugeAligned(size_t& bytes) {
    if (bytes > SIZE_MAX - kHugePage) {
        return nullptr;
    }
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, bytes);
    if (p) {
        // Only advice: where transparent huge pages are off, the memory is
        // simply backed by small pages.
        madvise(p, bytes, MADV_HUGEPAGE);
    }
    return p;
}

}  // namespace

double* CDoubleArena::Allocate(size_t count) {
    // Whole cache lines per array, so that arrays do not share one.
    const size_t rounded = (std::max<size_t>(count, 1) + 7) / 8 * 8;
    if (rounded < count || rounded > SIZE_MAX / sizeof(double) / 2) {
        return nullptr;
    }
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < rounded) {
        size_t held = 0;
        for (const Block& block : m_blocks) {
            held += block.capacity * sizeof(double);
        }
        size_t bytes =
            std::max(rounded * sizeof(double), std::clamp(held, kFirstBlock, kLargestBlock));
        // Huge pages only pay for blocks of at least one.
        double* data = static_cast<double*>(bytes >= kHugePage ? AllocateHugeAligned(bytes)
                                                               : std::aligned_alloc(64, bytes));
        if (!data) {
            return nullptr;
        }
        Block block;
        block.data.reset(data);
        block.capacity = bytes / sizeof(double);
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    double* out = block.data.get() + block.used;
    block.used += rounded;
    return out;
}

}  // namespace velmora
