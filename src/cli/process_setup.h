#pragma once

namespace velmora::cli {

// Process-wide settings every front end makes before its first capture.
//
// Every capture allocates and frees page-sized buffers (5 to 20 MB). With
// glibc's defaults they go back to the system after each operation and are
// faulted in again by the next, which costs more than the image work itself.
// Image matrices of a huge page or more come from CPageAllocator (huge pages,
// kept for reuse); the rest of the heap stays with glibc, which is told to
// keep freed memory instead of returning it at once.
void ConfigureProcess();

}  // namespace velmora::cli
