/*
 * Creates an empty file under a fresh name with mkstemps and removes it in the destructor whenever
 * a path is still held; FolderOf maps a bare file name to ".".
 */
#include "output/temp_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace velmora {

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    // parent_path of "scan.tif" is empty, so "." stands for the current folder.
    return folder.empty() ? std::string(".") : folder;
}

TempFile::TempFile(const std::string& folder, const std::string& suffix) {
    const std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.velmora-XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps replaces the six X's and is told the suffix length so the suffix stays intact; only
    // the name is kept, so the descriptor is closed at once.
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return;
    close(fd);
    m_path = buffer.data();
}

TempFile::~TempFile() {
    if (!m_path.empty()) std::remove(m_path.c_str());
}

}  // namespace velmora
