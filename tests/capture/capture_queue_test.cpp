#include "capture/capture_queue.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "capture/capture_collector.h"
#include "capture/still_image_source.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The owner's thread of a test: tasks posted from the worker wait here until
// the test runs them, as a window's event queue would hold them.
class OwnerQueue {
public:
    void Post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        m_ready.notify_one();
    }
    // Runs the next posted task; false when none arrived within two minutes.
    bool RunOne() {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            if (!m_ready.wait_for(lock, std::chrono::minutes(2),
                                  [this] { return !m_tasks.empty(); })) {
                return false;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }

private:
    std::mutex m_mutex;  // guards m_tasks
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
};

class CaptureQueueTest : public ::testing::Test {
protected:
    CaptureQueueTest() {
        m_live.folderPath = m_dir.Path().string();
        m_live.dateFolder = false;
        m_live.typeOfImageName = NamingMode::kPrefix;
        m_live.prefix = "Q";
        m_live.playSound = false;
    }
    CCaptureQueue MakeQueue(CCaptureQueue::Work work = DoCaptureWork) {
        return CCaptureQueue(
            m_live,
            [this] {
                return CameraSet{&m_camera, nullptr, 0, false};
            },
            m_prompts, m_outputs,
            [this](std::function<void()> task) { m_owner.Post(std::move(task)); },
            [this](CaptureKind, const CaptureOutcome& outcome) { m_outcomes.push_back(outcome); },
            std::move(work));
    }

    test::TempDir m_dir;
    SystemSettings m_live;
    CStillImageSource m_camera{cv::Mat(300, 400, CV_8UC3, cv::Scalar(200, 210, 220)), std::nullopt};
    ICapturePrompts m_prompts;
    CCaptureCollector m_outputs;
    OwnerQueue m_owner;
    std::vector<CaptureOutcome> m_outcomes;
};

TEST_F(CaptureQueueTest, WorkRunsOffTheOwnersThreadAndPressesWaitTheirTurn) {
    std::latch release(1);
    std::set<std::thread::id> workThreads;
    std::mutex workThreadsMutex;
    CCaptureQueue queue = MakeQueue([&](const CaptureRequest& request) {
        {
            std::lock_guard lock(workThreadsMutex);
            workThreads.insert(std::this_thread::get_id());
        }
        release.wait();
        return DoCaptureWork(request);
    });

    queue.Submit(CaptureKind::kCapture);
    queue.Submit(CaptureKind::kCapture);
    // Both presses returned at once while the first work is held: the owner's
    // thread is free, the second press waits rather than being lost.
    EXPECT_TRUE(queue.Busy());
    EXPECT_EQ(queue.Waiting(), 1u);
    EXPECT_TRUE(m_outcomes.empty());
    EXPECT_EQ(m_live.index, 0) << "the running number goes up when a capture finishes";

    release.count_down();
    ASSERT_TRUE(m_owner.RunOne());  // the first capture's last step
    ASSERT_EQ(m_outcomes.size(), 1u);
    ASSERT_TRUE(m_owner.RunOne());  // the second's
    ASSERT_EQ(m_outcomes.size(), 2u);
    EXPECT_FALSE(queue.Busy());

    EXPECT_EQ(m_outcomes[0].savedPaths, std::vector<std::string>{(m_dir / "Q00000.jpg").string()});
    EXPECT_EQ(m_outcomes[1].savedPaths, std::vector<std::string>{(m_dir / "Q00001.jpg").string()});
    for (const CaptureOutcome& outcome : m_outcomes) {
        EXPECT_TRUE(fs::exists(outcome.savedPaths.front()));
    }
    EXPECT_EQ(m_live.index, 2);
    std::lock_guard lock(workThreadsMutex);
    EXPECT_EQ(workThreads.count(std::this_thread::get_id()), 0u);
}

TEST_F(CaptureQueueTest, ACommandThatCannotStartEndsAtOnceAndTheNextGoesOn) {
    CCaptureQueue queue = MakeQueue();
    m_live.typeOfImageName = NamingMode::kFreeName;  // the prompt answers "cancelled"
    queue.Submit(CaptureKind::kCapture);
    ASSERT_EQ(m_outcomes.size(), 1u);
    EXPECT_EQ(m_outcomes[0].pageCount, 0u);
    EXPECT_FALSE(queue.Busy());

    m_live.typeOfImageName = NamingMode::kPrefix;
    queue.Submit(CaptureKind::kCapture);
    ASSERT_TRUE(m_owner.RunOne());
    ASSERT_EQ(m_outcomes.size(), 2u);
    EXPECT_EQ(m_outcomes[1].pageCount, 1u);
}

TEST_F(CaptureQueueTest, AQueueGoneBeforeItsLastStepLeavesNoPrintFile) {
    std::string printFolder;
    {
        CCaptureQueue queue = MakeQueue();
        queue.Submit(CaptureKind::kCopy);
        // The queue goes away with the work's last step still posted.
    }
    // The posted step runs after the queue is gone: it must do nothing.
    ASSERT_TRUE(m_owner.RunOne());
    EXPECT_TRUE(m_outcomes.empty());
    EXPECT_TRUE(fs::is_empty(m_dir.Path())) << "the copy's print image went with its work";
}

}  // namespace
}  // namespace velmora
