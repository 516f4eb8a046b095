#pragma once

#include <string>
#include <vector>

namespace velmora::test {

// One run of the velmora-cli program built beside the tests, as a separate
// process: what it printed, how it ended, and what it cost.
struct CliProcessRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    double seconds = 0;  // wall time
    // Peak resident memory of the child. Linux carries the peak of the
    // process a child was started from into the child, so this is an upper
    // bound: the program's own peak or this process's, whichever is higher.
    long maxRssKiB = 0;
};

// Where the program is.
std::string CliProgram();

// Starts `velmora-cli ARGS...` and returns at once; Wait collects it.
class CCliProcess {
public:
    // With `unprivileged`, a program started by root runs as "nobody", so
    // that file permissions apply to it as to an operator.
    explicit CCliProcess(const std::vector<std::string>& args, bool unprivileged = false);
    ~CCliProcess();
    CCliProcess(const CCliProcess&) = delete;
    CCliProcess& operator=(const CCliProcess&) = delete;

    CliProcessRun Wait();

private:
    int m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
    double m_started = 0;
};

// Starts the program and waits for it.
CliProcessRun RunCliProcess(const std::vector<std::string>& args, bool unprivileged = false);

}  // namespace velmora::test
