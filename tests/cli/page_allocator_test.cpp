/*
 * Exercises CPageAllocator as a cv::MatAllocator through Make, which sets a Mat's allocator before
 * create. The tests check that large buffers start on a kHugePage boundary with dense steps and
 * that small ones go to OpenCV's standard allocator. They also check that a freed buffer is kept
 * as a spare up to the constructor's byte limit, that the next request of close size reuses it,
 * and that four threads can allocate and free at once. SpareBytes reports how much freed memory is
 * held.
 */
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "cli/page_allocator.h"

namespace velmora::cli {
namespace {

constexpr std::size_t kHuge = CPageAllocator::kHugePage;

// cv::Mat holds a non-const allocator pointer, hence the const_cast; the allocator must outlive
// every Mat made with it.
cv::Mat Make(const CPageAllocator& allocator, int rows, int cols, int type) {
    cv::Mat m;
    m.allocator = const_cast<CPageAllocator*>(&allocator);
    m.create(rows, cols, type);
    return m;
}

bool HugeAligned(const cv::Mat& m) {
    // datastart is tested rather than data, because a view's data points inside the buffer.
    return reinterpret_cast<std::uintptr_t>(m.datastart) % kHuge == 0;
}

TEST(PageAllocator, PageSizedMatricesAreHugeAlignedAndBehaveAsUsual) {
    // 64 << 20 bytes is a 64 MiB spare limit.
    const CPageAllocator allocator(64 << 20);
    // 1944 x 2592 x 3 is 15,116,544 bytes, large enough for the allocator's own mapping.
    cv::Mat frame = Make(allocator, 1944, 2592, CV_8UC3);
    ASSERT_TRUE(frame.isContinuous());
    EXPECT_EQ(frame.step[0], 2592u * 3);
    EXPECT_TRUE(HugeAligned(frame));
    cv::randu(frame, 0, 256);

    // Views and copies keep their usual meaning.
    const cv::Mat region = frame(cv::Rect(100, 200, 300, 400));
    const cv::Mat copy = frame.clone();
    EXPECT_EQ(cv::norm(copy, frame, cv::NORM_INF), 0.0);
    frame.release();
    // A SpareBytes of 0 shows the buffer was not taken back while region still shares it.
    EXPECT_EQ(allocator.SpareBytes(), 0u) << "freed while a view still uses it";
    EXPECT_EQ(cv::norm(region, copy(cv::Rect(100, 200, 300, 400)), cv::NORM_INF), 0.0);

    // Three dimensions: the steps are those of a dense array.
    const int sizes[] = {4, 1024, 1024};
    cv::Mat cube;
    cube.allocator = const_cast<CPageAllocator*>(&allocator);
    cube.create(3, sizes, CV_8UC1);
    EXPECT_EQ(cube.step[0], 1024u * 1024);
    EXPECT_EQ(cube.step[1], 1024u);
    EXPECT_TRUE(HugeAligned(cube));

    // Small matrices are left to OpenCV's own allocator.
    const cv::Mat small = Make(allocator, 100, 100, CV_8UC3);
    // u->currAllocator names the allocator that will free the buffer.
    EXPECT_EQ(small.u->currAllocator, cv::Mat::getStdAllocator());
}

TEST(PageAllocator, FreedBuffersServeTheNextOfAboutTheirSize) {
    const CPageAllocator allocator(64 << 20);
    // The temporary Mat is destroyed at the end of the statement, so its buffer becomes the spare;
    // first keeps only its address.
    const uchar* first = Make(allocator, 1944, 2592, CV_8UC3).datastart;  // 15.1 MB, freed
    // The spare counts the whole rounded mapping of 8 huge pages, not the bytes asked for.
    EXPECT_EQ(allocator.SpareBytes(), 8 * kHuge);
    // 1940 x 2590 x 3 is 15,073,800 bytes, slightly less, so it takes the same buffer.
    cv::Mat again = Make(allocator, 1940, 2590, CV_8UC3);
    EXPECT_EQ(again.datastart, first);
    EXPECT_EQ(allocator.SpareBytes(), 0u);
    again.release();
    // A buffer under half the spare's size gets a mapping of its own rather
    // than holding the larger one.
    const cv::Mat half = Make(allocator, 1000, 2592, CV_8UC3);
    EXPECT_NE(half.datastart, first);
    EXPECT_EQ(allocator.SpareBytes(), 8 * kHuge);
}

TEST(PageAllocator, KeepsNoMoreThanItsLimit) {
    // A limit of 12 huge pages fits one 8-page buffer as spare but not two.
    const CPageAllocator allocator(12 * kHuge);
    {
        const cv::Mat a = Make(allocator, 1944, 2592, CV_8UC3);  // 8 huge pages each
        const cv::Mat b = Make(allocator, 1944, 2592, CV_8UC3);
    }
    EXPECT_EQ(allocator.SpareBytes(), 8 * kHuge);
    const CPageAllocator none(0);
    // With a limit of 0 the buffer is not kept when the temporary is freed.
    Make(none, 1944, 2592, CV_8UC3);
    EXPECT_EQ(none.SpareBytes(), 0u);
}

TEST(PageAllocator, ThreadsAllocateAndFreeAtOnce) {
    const CPageAllocator allocator(32 * kHuge);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&allocator, t] {
            for (int i = 0; i < 20; ++i) {
                // Rows run from 1024 to 1280 in steps of 64, so the threads request different
                // sizes and reuse buffers across one another.
                cv::Mat m = Make(allocator, 1024 + 64 * ((t + i) % 5), 2048, CV_8UC1);
                m.setTo(t);
                EXPECT_EQ(cv::countNonZero(m != t), 0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(allocator.SpareBytes(), 32 * kHuge);
}

}  // namespace
}  // namespace velmora::cli
