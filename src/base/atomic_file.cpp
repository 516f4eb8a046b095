#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <string_view>

#include "base/unique_fd.h"

namespace velmora {

namespace {

constexpr const char kTempPrefix[] = ".velmora-";

// A temporary file left this long without a change is abandoned for sure: a
// writer touches its file as it goes, and a live writer also holds a lock.
constexpr time_t kAbandonedAfterSeconds = 3600;

// Reads a run of decimal digits at `p`; nullptr when there is none or it is
// implausibly long.
const char* SkipNumber(const char* p, long* value) {
    const char* start = p;
    long number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (p - start >= 10) return nullptr;
        number = number * 10 + (*p - '0');
    }
    if (p == start) return nullptr;
    *value = number;
    return p;
}

// The process id in a temporary name of exactly the form this program makes,
// ".velmora-PID-COUNTER-RANDOM" followed by its suffix (".jpg",
// "PTmp.bmp.jpg") or nothing; 0 for any other name.
pid_t TempFileOwner(const char* name) {
    const size_t prefixLength = sizeof kTempPrefix - 1;
    if (std::string_view(name).substr(0, prefixLength) != kTempPrefix) return 0;
    long pid = 0, counter = 0, random = 0;
    const char* p = SkipNumber(name + prefixLength, &pid);
    if (p == nullptr || *p != '-') return 0;
    p = SkipNumber(p + 1, &counter);
    if (p == nullptr || *p != '-') return 0;
    p = SkipNumber(p + 1, &random);
    if (p == nullptr) return 0;
    // What follows is the suffix the writer asked for: letters, digits, dots.
    for (const char* c = p; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '.') return 0;
    }
    return pid > 0 && pid <= 0x3FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// Whether the entry `name` of `dir` is a temporary file this program made and
// abandoned: our own regular file, one link, untouched for an hour, its
// process gone and nobody holding its lock (a writer in another process
// namespace, whose id means nothing here, still holds it).
bool IsAbandonedTempFile(int dir, const char* name) {
    const pid_t owner = TempFileOwner(name);
    if (owner <= 0 || owner == ::getpid()) return false;
    // A process of another user answers EPERM: it is alive.
    if (::kill(owner, 0) == 0 || errno != ESRCH) return false;
    const CUniqueFd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid()) return false;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    if (::time(nullptr) - info.st_mtime < kAbandonedAfterSeconds) return false;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    // The name must still lead to the file just checked.
    struct stat now {};
    return ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == info.st_ino &&
           now.st_dev == info.st_dev;
}

// The first reservation in a folder sweeps it, once per process.
void SweepOnce(const std::string& folder) {
    static std::mutex mutex;  // guards swept
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(folder).second) return;
    }
    RemoveStaleTempFiles(folder);
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The extension of the file name part of `path`, with its dot, or "".
std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= nameStart) return "";
    return path.substr(dot);
}

// "name.ext" for 0, "name-N.ext" after.
std::string Candidate(const std::string& path, int number) {
    if (number == 0) return path;
    const std::string extension = ExtensionOf(path);
    return path.substr(0, path.size() - extension.size()) + "-" + std::to_string(number) +
           extension;
}

// Creates, empty, the first of candidateOf(0), candidateOf(1), ... that does
// not exist yet, with an exclusive create. "" with errno set when none could
// be made.
template <class CandidateOf>
std::string CreateFirstFree(const CandidateOf& candidateOf, int attempts) {
    for (int number = 0; number < attempts; ++number) {
        const std::string candidate = candidateOf(number);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return "";
    }
    errno = EEXIST;
    return "";
}

// The data and the folder entry on the disk, so that a file reported written
// survives a power cut; a late write error (a quota, a network disk) shows
// here and not after the file was taken for complete.
bool SyncData(const std::string& path) {
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A umask that leaves the owner no read permission still allows this.
    if (!fd.IsValid() && errno == EACCES)
        fd = CUniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return fd.IsValid() && ::fdatasync(fd.Get()) == 0;
}

void SyncFolder(const std::string& path) {
    const std::string folder = FolderOfPath(path);
    const CUniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The entry is made; a folder that cannot be synced (some network file
    // systems) is no reason to call the file lost.
    if (fd.IsValid()) ::fsync(fd.Get());
}

// A shared lock on the temporary file, held while it is in use: a sweep in
// any process, whatever process ids it sees, leaves a locked file alone.
CUniqueFd LockTempFile(const std::string& path) {
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsValid() && errno == EACCES)
        fd = CUniqueFd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.IsValid() && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) fd.Reset();
    return fd;
}

}  // namespace

int RemoveStaleTempFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsAbandonedTempFile(::dirfd(dir), entry->d_name)) continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool TakesTempFileName(std::string_view fileName) {
    return fileName.substr(0, sizeof kTempPrefix - 1) == kTempPrefix;
}

std::string ReserveFreshFile(const std::string& folder, const std::string& suffix) {
    return ReserveFreshFile(folder, suffix, nullptr);
}

std::string ReserveFreshFile(const std::string& folder, const std::string& suffix,
                             CUniqueFd* lock) {
    SweepOnce(folder);
    // Created with O_EXCL and mode 0666 so the umask applies as for any new
    // file; hidden, so a file browser open on the folder does not flash it.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const std::string path = CreateFirstFree(
        [&](int) {
            return folder + kTempPrefix + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + "-" + std::to_string(random() % 100000) + suffix;
        },
        100);
    if (!path.empty() && lock != nullptr) *lock = LockTempFile(path);
    return path;
}

AtomicFile::AtomicFile(std::string finalPath, NameClash clash)
    : m_finalPath(std::move(finalPath)), m_clash(clash) {
    m_tempPath = ReserveFreshFile(FolderOfPath(m_finalPath), ExtensionOf(m_finalPath), &m_lock);
    if (m_tempPath.empty()) m_error = errno;
}

AtomicFile::~AtomicFile() {
    if (!m_committed && !m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

bool AtomicFile::MoveIntoFreeName() {
    // Each candidate is claimed by the same call that names the file, so two
    // writers, in one process or in several, can never both take a name.
    for (int number = 0; number < 100000; ++number) {
        const std::string candidate = Candidate(m_finalPath, number);
        if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, candidate.c_str(),
                        RENAME_NOREPLACE) == 0) {
            m_finalPath = candidate;
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the no-replace rename: a hard link claims the
        // name just as exclusively.
        if (::link(m_tempPath.c_str(), candidate.c_str()) == 0) {
            ::unlink(m_tempPath.c_str());
            m_finalPath = candidate;
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP) return false;
        // Nor hard links (FAT on a memory stick): claim the name with an
        // exclusive create, then replace that empty claim.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        if (::rename(m_tempPath.c_str(), candidate.c_str()) != 0) {
            const int error = errno;
            ::unlink(candidate.c_str());
            errno = error;
            return false;
        }
        m_finalPath = candidate;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool AtomicFile::Commit() {
    if (m_tempPath.empty() || m_committed) {
        if (m_error == 0) m_error = EINVAL;
        return false;
    }
    bool moved = SyncData(m_tempPath);
    if (moved) {
        moved = m_clash == NameClash::kReplace
                    ? ::rename(m_tempPath.c_str(), m_finalPath.c_str()) == 0
                    : MoveIntoFreeName();
    }
    if (!moved) {
        m_error = errno;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    m_committed = true;
    m_lock.Reset();
    SyncFolder(m_finalPath);
    return true;
}

std::string ClaimFreeName(const std::string& path) {
    return CreateFirstFree([&path](int number) { return Candidate(path, number); }, 100000);
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<size_t>(n);
    }
    const int error = errno;
    if (::close(fd) != 0 && ok) return false;
    errno = error;
    return ok;
}

std::string WriteFileAtomically(const std::string& path, std::string_view bytes, NameClash clash) {
    AtomicFile file(path, clash);
    if (file.TempPath().empty()) return "";
    if (!WriteBytes(file.TempPath(), bytes)) return "";
    if (!file.Commit()) {
        errno = file.Error();
        return "";
    }
    return file.FinalPath();
}

}  // namespace velmora
