#include "cli/page_allocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace velmora::cli {

namespace {

constexpr std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

// A fresh mapping of `capacity` bytes (a multiple of the huge page size)
// that starts on a huge page boundary, so the kernel can back all of it with
// huge pages. nullptr when the system has no memory for it.
void* MapAligned(std::size_t capacity) {
    constexpr std::size_t page = CPageAllocator::kHugePage;
    void* raw = ::mmap(nullptr, capacity + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, page);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::size_t tail = page - (aligned - start);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + capacity), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the mapping is ordinary memory.
    ::madvise(block, capacity, MADV_HUGEPAGE);
    return block;
}

}  // namespace

CPageAllocator::CPageAllocator(std::size_t keepBytes) : m_keepBytes(keepBytes) {}

CPageAllocator::~CPageAllocator() {
    for (const auto& [capacity, block] : m_spare) ::munmap(block, capacity);
}

cv::UMatData* CPageAllocator::allocate(int dims, const int* sizes, int type, void* data,
                                       size_t* step, cv::AccessFlag flags,
                                       cv::UMatUsageFlags usageFlags) const {
    std::size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) total *= static_cast<std::size_t>(sizes[i]);
    // Wrapped user memory and small matrices are the standard allocator's.
    if (data != nullptr || total < kHugeThreshold) {
        return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags,
                                                    usageFlags);
    }
    if (step != nullptr) {
        std::size_t stride = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            step[i] = stride;
            stride *= static_cast<std::size_t>(sizes[i]);
        }
    }
    std::size_t capacity = 0;
    void* block = TakeBlock(total, capacity);
    if (block == nullptr) CV_Error(cv::Error::StsNoMem, "no memory for a page buffer");
    // OpenCV's interface: the matrix's owner record is made here and deleted
    // in deallocate.
    auto* record = new cv::UMatData(this);
    record->data = record->origdata = static_cast<uchar*>(block);
    record->size = total;
    return record;
}

bool CPageAllocator::allocate(cv::UMatData* data, cv::AccessFlag, cv::UMatUsageFlags) const {
    return data != nullptr;
}

void CPageAllocator::deallocate(cv::UMatData* data) const {
    if (data == nullptr) return;
    CV_Assert(data->urefcount == 0 && data->refcount == 0);
    std::size_t capacity = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_capacity.find(data->origdata);
        CV_Assert(it != m_capacity.end());
        capacity = it->second;
        m_capacity.erase(it);
    }
    GiveBack(data->origdata, capacity);
    delete data;
}

std::size_t CPageAllocator::SpareBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spareBytes;
}

void* CPageAllocator::TakeBlock(std::size_t size, std::size_t& capacity) const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The smallest spare that fits, unless it would leave over half of
        // itself unused while this buffer lives.
        const auto it = m_spare.lower_bound(size);
        if (it != m_spare.end() && it->first / 2 <= size) {
            capacity = it->first;
            void* block = it->second;
            m_spareBytes -= capacity;
            m_spare.erase(it);
            m_capacity.emplace(block, capacity);
            return block;
        }
    }
    capacity = RoundUp(size, kHugePage);
    void* block = MapAligned(capacity);
    if (block == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capacity.emplace(block, capacity);
    return block;
}

void CPageAllocator::GiveBack(void* block, std::size_t capacity) const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spareBytes + capacity <= m_keepBytes) {
            m_spare.emplace(capacity, block);
            m_spareBytes += capacity;
            return;
        }
    }
    ::munmap(block, capacity);
}

CPageAllocator& ProcessPageAllocator() {
    // Spare buffers stay up to the size of the few page-sized buffers one
    // capture has alive at once; beyond that they go back to the system.
    static CPageAllocator* const allocator = new CPageAllocator(std::size_t{256} << 20);
    return *allocator;
}

}  // namespace velmora::cli
