#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string_view>

#include "base/unique_fd.h"

namespace velmora {

namespace {

constexpr const char kTempPrefix[] = ".velmora-";

// The process id in a temporary name ".velmora-PID-...", or 0.
pid_t TempFileOwner(const char* name) {
    const size_t prefixLength = sizeof kTempPrefix - 1;
    if (std::string_view(name).substr(0, prefixLength) != kTempPrefix) return 0;
    long pid = 0;
    const char* p = name + prefixLength;
    for (; *p >= '0' && *p <= '9'; ++p) {
        pid = pid * 10 + (*p - '0');
        if (pid > 0x3FFFFFFF) return 0;
    }
    return *p == '-' ? static_cast<pid_t>(pid) : 0;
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

}  // namespace

int RemoveStaleTempFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TempFileOwner(entry->d_name);
        if (owner <= 0 || owner == self) continue;
        // A process of another user answers EPERM: it is alive.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string ReserveFreshFile(const std::string& folder, const std::string& suffix) {
    SweepOnce(folder);
    // Created with O_EXCL and mode 0666 so the umask applies as for any new
    // file; hidden, so a file browser open on the folder does not flash it.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    return CreateFirstFree(
        [&](int) {
            return folder + kTempPrefix + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + "-" + std::to_string(random() % 100000) + suffix;
        },
        100);
}

AtomicFile::AtomicFile(std::string finalPath, NameClash clash)
    : m_finalPath(std::move(finalPath)), m_clash(clash) {
    m_tempPath = ReserveFreshFile(FolderOfPath(m_finalPath), ExtensionOf(m_finalPath));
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
