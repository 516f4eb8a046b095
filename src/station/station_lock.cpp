#include "station/station_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace velmora {

CStationLock::Status CStationLock::Acquire(const std::filesystem::path& settingsPath) {
    const std::string path = settingsPath.string() + ".station";
    // Never follows a link another user may have planted in a shared folder.
    CUniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsValid()) return Status::kUnavailable;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Status::kInUse : Status::kUnavailable;
    }
    m_fd = std::move(fd);
    return Status::kHeld;
}

}  // namespace velmora
