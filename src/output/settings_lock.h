#pragma once

#include <filesystem>

namespace velmora {

// An exclusive lock shared by every program that uses one settings file, for
// a read-change-write that must not interleave with another (claiming the
// running number). It is an flock on a side file, "<settings file>.lock",
// made when missing and never removed (removing a lock file lets two
// programs lock two different files). Blocks until the lock is had.
//
// Where no lock file can be opened (a read-only folder, a link planted under
// the lock file's name), the holder goes on without: Held() says so.
class CSettingsLock {
public:
    explicit CSettingsLock(const std::filesystem::path& settingsFile);
    ~CSettingsLock();
    CSettingsLock(const CSettingsLock&) = delete;
    CSettingsLock& operator=(const CSettingsLock&) = delete;

    bool Held() const { return m_fd >= 0; }

    // The side file's name for `settingsFile`.
    static std::filesystem::path LockPath(const std::filesystem::path& settingsFile);

private:
    int m_fd = -1;
};

}  // namespace velmora
