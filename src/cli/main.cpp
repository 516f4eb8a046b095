#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"

int main(int argc, char** argv) {
    // Every capture allocates and frees page-sized buffers (5 to 20 MB). With
    // glibc's defaults they go back to the system after each operation and
    // are faulted in again by the next, which cost the black-and-white
    // pipeline most of its time. Keep them in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    std::vector<std::string> args(argv, argv + argc);
    return velmora::cli::RunCli(args, std::cout, std::cerr);
}
