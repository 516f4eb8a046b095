#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace velmora {

// How a helper program ended.
struct ChildResult {
    bool started = false;   // the program could be run at all
    bool timedOut = false;  // killed at the time limit
    int exitCode = -1;      // its exit status when it exited by itself
    bool Succeeded() const { return started && !timedOut && exitCode == 0; }
};

// The program `name` on $PATH, as an absolute path; "" when none is found.
// Only absolute folders of $PATH are searched: an empty or relative entry
// would run whatever a file of that name in the working folder is.
std::string FindProgram(const std::string& name);

// Runs `program` (an absolute path) with `arguments` directly, never
// through a shell, in a process group of its own, with standard input,
// output and error on /dev/null. Waits for it up to `timeout`; past that the
// whole group (the program and whatever it started) is killed. The
// environment is the caller's, with `environment` entries ("NAME=value")
// added or replacing those of the same name.
ChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout,
                            const std::vector<std::string>& environment = {});

}  // namespace velmora
