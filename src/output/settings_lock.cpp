#include "output/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

std::filesystem::path CSettingsLock::LockPath(const std::filesystem::path& settingsFile) {
    std::filesystem::path lock = settingsFile;
    lock += ".lock";
    return lock;
}

CSettingsLock::CSettingsLock(const std::filesystem::path& settingsFile) {
    if (settingsFile.empty()) return;
    // No link is followed and nothing but a regular file is locked: a name
    // planted by someone else can neither aim the open elsewhere nor stall it
    // (a FIFO would block a plain open).
    const int fd = ::open(LockPath(settingsFile).c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

CSettingsLock::~CSettingsLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

}  // namespace velmora
