#include "cli/process_setup.h"

#include <malloc.h>

#include "cli/page_allocator.h"

namespace velmora::cli {

void ConfigureProcess() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // glibc's upper bound on 64-bit
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    cv::Mat::setDefaultAllocator(&ProcessPageAllocator());
}

}  // namespace velmora::cli
