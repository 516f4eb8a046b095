#pragma once

#include <filesystem>

#include "base/unique_fd.h"

namespace velmora {

// One station per settings file: two windows on one Sys.ini would hand out
// the same running numbers and undo each other's choices. The lock is an
// advisory lock on a file beside Sys.ini ("Sys.ini.station"), held while
// the station runs and released by the system when the process ends, however
// it ends, so a crashed station never blocks the next start.
class CStationLock {
public:
    enum class Status { kHeld, kInUse, kUnavailable };

    // Tries once, without waiting. kUnavailable: the lock file cannot be
    // made (a read-only folder); the station then runs unguarded.
    Status Acquire(const std::filesystem::path& settingsPath);
    bool Held() const { return m_fd.IsValid(); }

private:
    CUniqueFd m_fd;
};

}  // namespace velmora
