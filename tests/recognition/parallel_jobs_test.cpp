/*
 * Tests RunJobs, which runs a count of indexed jobs on a given number of threads and passes each
 * finish to a report callback. The first test checks that every index runs exactly once, that
 * reports arrive on the calling thread carrying the counts 1 to n in order, and that a run of zero
 * jobs returns true. The second test checks two ways a run can end early: a nonzero answer from
 * the report, or a job that throws. In both cases RunJobs must return false, and the remaining
 * jobs must stop well before all of them start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "recognition/parallel_jobs.h"

namespace velmora {
namespace {

TEST(RunJobs, RunsEveryJobOnceAndReportsEachOnTheCallingThread) {
    for (const unsigned threads : {1u, 2u, 4u}) {
        // There are 37 jobs, so 2 or 4 threads cannot split them evenly. The counters are atomic
        // because different indices may run on different workers.
        std::vector<std::atomic<int>> runs(37);
        std::vector<size_t> reports;
        const std::thread::id caller = std::this_thread::get_id();
        bool reportedElsewhere = false;
        EXPECT_TRUE(RunJobs(
            runs.size(), threads, [&](size_t i) { ++runs[i]; },
            [&](size_t finished) {
                // The flag is accumulated with |=, so a single report made on a worker thread is
                // enough to fail the check below.
                reportedElsewhere |= std::this_thread::get_id() != caller;
                reports.push_back(finished);
                return 0;
            }));
        for (const auto& r : runs) {
            EXPECT_EQ(r.load(), 1) << threads;
        }
        ASSERT_EQ(reports.size(), runs.size()) << threads;
        for (size_t n = 0; n < reports.size(); ++n) {
            // The report's argument is the number of jobs finished so far, so the report at
            // 0-based position n carries n + 1.
            EXPECT_EQ(reports[n], n + 1);
        }
        EXPECT_FALSE(reportedElsewhere);
    }
    // The job body fails the test if it is ever run. The report would answer 1, yet a run of zero
    // jobs still returns true.
    EXPECT_TRUE(RunJobs(
        0, 2, [](size_t) { FAIL(); }, [](size_t) { return 1; }));
}

TEST(RunJobs, StopsWhenTheReportSaysSoOrAJobThrows) {
    // Jobs after the first few wait for the answer that stops the run and
    // then take a while, so that the workers cannot race through all of
    // them first. (The bounds leave room for a worker that starts a job
    // just before it sees the stop.)
    for (const unsigned threads : {1u, 2u, 4u}) {
        std::atomic<int> started{0};
        std::atomic<bool> answered{false};
        int reports = 0;
        EXPECT_FALSE(RunJobs(
            100, threads,
            [&](size_t i) {
                ++started;
                if (i < 3) return;
                while (!answered) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            },
            [&](size_t) {
                // The third report is the first one to answer 1. Exactly three reports are
                // expected, so nothing is reported after that answer.
                if (++reports < 3) return 0;
                answered = true;
                return 1;
            }));
        EXPECT_EQ(reports, 3);
        // Fewer than 50 of the 100 jobs may have started, which shows the stop reached the workers
        // before they took most of the rest.
        EXPECT_LT(started.load(), 50) << threads;

        std::atomic<int> ran{0};
        std::atomic<bool> thrown{false};
        EXPECT_FALSE(RunJobs(
            50, threads,
            [&](size_t i) {
                ++ran;
                if (i == 5) {
                    thrown = true;
                    throw std::runtime_error("bad region");
                }
                if (i < 5) return;
                while (!thrown) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            },
            [](size_t) { return 0; }));
        // Job 5 throws. Fewer than 25 of the 50 jobs may have run, so the throw must stop the
        // workers much as a stopping report does.
        EXPECT_LT(ran.load(), 25) << threads;
    }
}

}  // namespace
}  // namespace velmora
