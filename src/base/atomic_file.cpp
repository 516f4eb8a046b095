#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace velmora {

std::string ReserveFreshFile(const std::string& folder, const std::string& suffix) {
    // Created with O_EXCL and mode 0666 so the umask applies as for any new
    // file; hidden, so a file browser open on the folder does not flash it.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + ".velmora-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(counter++) + "-" +
                                      std::to_string(random() % 100000) + suffix;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return "";
    }
    return "";
}

AtomicFile::AtomicFile(std::string finalPath) : m_finalPath(std::move(finalPath)) {
    const size_t slash = m_finalPath.find_last_of('/');
    const size_t dot = m_finalPath.find_last_of('.');
    const std::string extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash)
            ? m_finalPath.substr(dot)
            : std::string();
    const std::string folder = slash == std::string::npos ? "" : m_finalPath.substr(0, slash + 1);
    m_tempPath = ReserveFreshFile(folder, extension);
}

AtomicFile::~AtomicFile() {
    if (!m_committed && !m_tempPath.empty()) ::unlink(m_tempPath.c_str());
}

bool AtomicFile::Commit() {
    if (m_tempPath.empty() || m_committed) return false;
    if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0) return false;
    m_committed = true;
    return true;
}

}  // namespace velmora
