/*
 * Reserves a uniquely named empty file and deletes it when the owner is destroyed.
 */
#include "base/temp_file.h"

#include "base/atomic_file.h"

#include <cstdio>
#include <filesystem>

namespace velmora {

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// m_lock is declared before m_path, so it is constructed before ReserveFreshFile fills it.
TempFile::TempFile(const std::string& folder, const std::string& suffix)
    : m_path(
          ReserveFreshFile((folder.empty() ? std::string(".") : folder) + "/", suffix, &m_lock)) {}

TempFile::~TempFile() {
    if (!m_path.empty()) std::remove(m_path.c_str());
}

}  // namespace velmora
