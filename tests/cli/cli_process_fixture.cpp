/*
 * Runs the built velmora-cli as a separate process and collects its exit status, output, wall time
 * and peak memory. The constructor starts the child with standard output and error sent to two
 * fresh temporary files, and Wait reaps it with wait4, reads both files and deletes them. The
 * destructor calls Wait if nobody has yet, so the child is always reaped. By default the child is
 * started with posix_spawn; with `unprivileged` it is forked and, when running as root, switches
 * to uid and gid 65534 before exec.
 */
#include "cli_process_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"

namespace velmora::test {

namespace {

// Seconds on the steady clock; only the difference from the start time is used, so the epoch does
// not matter.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The pid keeps parallel test processes apart and the counter keeps runs within one process apart,
// e.g. the second call in pid 4242 with ".err" gives velmora-cli-4242-1.err.
std::string OutputFile(const char* what) {
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            ("velmora-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + what))
        .string();
}

}  // namespace

std::string CliProgram() { return std::string(VELMORA_BINARY_DIR) + "/src/cli/velmora-cli"; }

CCliProcess::CCliProcess(const std::vector<std::string>& args, bool unprivileged)
    : m_outPath(OutputFile(".out")), m_errPath(OutputFile(".err")), m_started(Now()) {
    std::vector<std::string> argv = {CliProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers point into `argv`, so it must stay alive until spawn or exec has copied the
    // arguments.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    // posix_spawn and execv both need the array to end in a null pointer.
    pointers.push_back(nullptr);
    if (!unprivileged) {
        // posix_spawn: no copy of this (large, sanitised) process is made.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
        pid_t pid = -1;
        // If the spawn fails, m_pid stays -1 and Wait returns a run with status -1 and empty
        // output.
        if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0)
            m_pid = pid;
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    // The child gets 0 and goes on below; the parent keeps the pid and returns at once.
    m_pid = ::fork();
    if (m_pid != 0) return;
    // The child: only async-signal-safe calls until exec.
    const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // Exit code 127 reports a failed setup, so it shows up as the run's status.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (unprivileged && ::geteuid() == 0) {
        const gid_t nobody = 65534;
        // Supplementary groups are dropped and the gid is set before the uid, because once the uid
        // is no longer root the process can no longer change its groups; failing here exits with
        // 126.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(126);
        }
    }
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
}

// Reaping here leaves no zombie and no temporary files even when a test never calls Wait.
CCliProcess::~CCliProcess() {
    if (m_pid > 0) Wait();
}

CliProcessRun CCliProcess::Wait() {
    CliProcessRun run;
    if (m_pid <= 0) return run;
    int status = 0;
    rusage usage{};
    // If wait4 fails, status stays -1 and maxRssKiB 0, but the output files are still read.
    if (::wait4(m_pid, &status, 0, &usage) == m_pid) {
        // A child ended by a signal, as after kill -9, reports -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.maxRssKiB = usage.ru_maxrss;
    }
    // Cleared before reading the files, so a second Wait or the destructor returns at once.
    m_pid = -1;
    // m_started is set in the constructor's initialiser, so this time includes starting the child.
    run.seconds = Now() - m_started;
    run.out = ReadFileBytes(m_outPath);
    run.err = ReadFileBytes(m_errPath);
    std::remove(m_outPath.c_str());
    std::remove(m_errPath.c_str());
    return run;
}

// The temporary's destructor runs after Wait has cleared m_pid, so it waits no second time.
CliProcessRun RunCliProcess(const std::vector<std::string>& args, bool unprivileged) {
    return CCliProcess(args, unprivileged).Wait();
}

}  // namespace velmora::test
