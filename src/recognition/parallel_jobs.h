#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

// Runs job(0) … job(count − 1) on up to `threads` threads (at least one;
// with one, or a single job, on the calling thread). After each finished
// job `finished(n)` runs on the calling thread with the number finished so
// far, once for every n from 1 up; a non-zero answer lets no further job
// start. Returns false when stopped that way or when a job threw (the
// others still finish or never start); jobs must not share mutable state.
bool RunJobs(size_t count, unsigned threads, const std::function<void(size_t)>& job,
             const std::function<int(size_t finished)>& finished);

// The threads worth giving to independent jobs on this machine.
unsigned JobThreads();

}  // namespace velmora
