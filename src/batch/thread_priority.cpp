#include "batch/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {
constexpr int kBackgroundNice = 10;
}

bool LowerThreadPriority() {
    // On Linux the nice value belongs to the thread, so addressing the
    // thread's id changes this thread only.
    const id_t thread = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return false;
    if (current >= kBackgroundNice) return true;
    return setpriority(PRIO_PROCESS, thread, kBackgroundNice) == 0;
}

}  // namespace velmora
