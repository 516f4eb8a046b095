/*
 * Runs helper programs without a shell and finds them on $PATH. RunChildProcess builds argv and a
 * merged environment, and spawns the program into a process group of its own with all three
 * standard streams on /dev/null. It then polls the child until it ends or the deadline passes.
 * Only after that does it kill the group and reap the child, in that order. FindProgram is
 * separate: it only resolves a bare name to an absolute path for RunChildProcess.
 */
#include "output/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

// POSIX asks the program to declare environ itself; no header is required to declare it.
extern char** environ;

namespace velmora {

namespace {

namespace fs = std::filesystem;

// posix_spawn's two attribute objects, destroyed whatever happens.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    // Set only after the matching init succeeds, so the destructor never destroys an object that
    // was never initialised.
    bool actionsReady = false;
    bool attributesReady = false;
    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attributesReady) posix_spawnattr_destroy(&attributes);
    }
};

// An entry without '=' yields the whole entry as its name.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Caller entries whose name matches any extra entry are dropped, then the extras are appended in
// their given order. Example: environ PATH=/bin, HOME=/h with extra PATH=/x gives HOME=/h,
// PATH=/x. Two extras of one name are both kept.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || NameOf(x) == NameOf(entry);
        if (!replaced) merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// The pointers point into `strings`, so that vector must stay unchanged and alive until
// posix_spawn returns. The trailing null ends the list, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits until the child has ended, without reaping it: while its zombie
// stands, its process id and group id cannot be given to anyone else, so
// the group can still be killed safely. False at the deadline.
bool EndedBefore(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        siginfo_t info{};
        // info is zeroed each pass: with WNOHANG a still-running child leaves si_pid at 0, which
        // fails the check below.
        const int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) return true;
        if (r == -1 && errno != EINTR) return true;  // nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return "";
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // `<=` also visits an empty last entry after a trailing ':'. Example: "/usr/bin::/bin" yields
    // "/usr/bin", "" (skipped) and "/bin".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

ChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout,
                            const std::vector<std::string>& environment) {
    ChildResult result;
    // A relative or empty path returns with started false, so Succeeded() is false.
    if (program.empty() || program[0] != '/') return result;

    // argv[0] is the full program path.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = MergedEnvironment(environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);

    SpawnSetup setup;
    if (posix_spawn_file_actions_init(&setup.actions) != 0) return result;
    setup.actionsReady = true;
    if (posix_spawnattr_init(&setup.attributes) != 0) return result;
    setup.attributesReady = true;
    // The mode argument only matters with O_CREAT, which these opens lack.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
        if (posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", flags, 0) != 0) {
            return result;
        }
    }
    // A group of its own, so the time limit reaches every process it starts.
    // Signals the caller blocks or ignores are not handed down.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    // A pgroup of 0 makes the child's group id equal its pid, which is what kill(-pid) below
    // relies on.
    if (posix_spawnattr_setpgroup(&setup.attributes, 0) != 0 ||
        posix_spawnattr_setsigmask(&setup.attributes, &none) != 0 ||
        posix_spawnattr_setsigdefault(&setup.attributes, &defaults) != 0 ||
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF) != 0) {
        return result;
    }

    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argvPointers.data(),
                    envPointers.data()) != 0) {
        return result;
    }
    result.started = true;

    // With a zero timeout the child is still polled once before the deadline check.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    result.timedOut = !EndedBefore(pid, deadline);
    // The whole group goes: at the time limit the program and its helpers,
    // after a normal end whatever it left running.
    kill(-pid, SIGKILL);
    int status = 0;
    // The child is reaped only after the group kill, and the wait retries on EINTR.
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    // A timed-out run keeps exitCode -1. A child ended by a signal also keeps -1, because
    // WIFEXITED is false.
    if (result.timedOut) return result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace velmora
