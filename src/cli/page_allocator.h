#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <unordered_map>

#include <opencv2/core.hpp>

namespace velmora::cli {

// Image memory for page-sized buffers: every matrix of `kHugeThreshold`
// bytes or more lives in its own mapping aligned to and advised for
// transparent huge pages, and a freed one is kept (up to `keepBytes` in all)
// for the next buffer of about its size. Smaller matrices use OpenCV's
// standard allocator.
//
// A capture touches well over a hundred megabytes of fresh buffers. In
// 4 KiB pages that is tens of thousands of page faults, which cost more
// than the image work itself; in 2 MiB pages it is a few dozen. Where the
// kernel gives no huge pages the mappings work as ordinary memory.
class CPageAllocator final : public cv::MatAllocator {
public:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kHugeThreshold = kHugePage / 2;

    explicit CPageAllocator(std::size_t keepBytes);
    ~CPageAllocator() override;
    CPageAllocator(const CPageAllocator&) = delete;
    CPageAllocator& operator=(const CPageAllocator&) = delete;

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usageFlags) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag accessFlags,
                  cv::UMatUsageFlags usageFlags) const override;
    void deallocate(cv::UMatData* data) const override;

    // Bytes held in spare mappings, for tests.
    std::size_t SpareBytes() const;

private:
    void* TakeBlock(std::size_t size, std::size_t& capacity) const;
    void GiveBack(void* block, std::size_t capacity) const;

    const std::size_t m_keepBytes;
    mutable std::mutex m_mutex;  // guards m_spare, m_spareBytes and m_capacity
    mutable std::multimap<std::size_t, void*> m_spare;  // by capacity
    mutable std::size_t m_spareBytes = 0;
    mutable std::unordered_map<void*, std::size_t> m_capacity;  // blocks in use
};

// The allocator ConfigureProcess installs, created on first use and never
// destroyed: matrices of static storage may be freed after it would be.
CPageAllocator& ProcessPageAllocator();

}  // namespace velmora::cli
