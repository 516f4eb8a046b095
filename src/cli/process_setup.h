#pragma once

namespace velmora::cli {

// Process-wide settings every front end makes before its first capture.
//
// Every capture allocates and frees page-sized buffers (5 to 20 MB). With
// glibc's defaults they go back to the system after each operation and are
// faulted in again by the next, which costs more than the image work itself
// (three quarters of a black-and-white capture). They stay in the heap instead.
void ConfigureProcess();

}  // namespace velmora::cli
