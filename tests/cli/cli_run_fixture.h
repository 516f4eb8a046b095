#pragma once

#include <string>
#include <vector>

namespace velmora::test {

// One velmora-cli invocation run in-process: its exit status, what it
// printed and its standard output split into lines.
struct CliRun {
    int status = 0;
    std::string out;
    std::string err;
    std::vector<std::string> lines;
};

// Runs `velmora-cli ARGS...` (without the program name).
CliRun Cli(std::vector<std::string> args);

}  // namespace velmora::test
