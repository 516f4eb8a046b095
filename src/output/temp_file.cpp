#include "output/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace velmora {

namespace {

// The umask without changing it (umask() itself would race with other
// threads creating files); read from /proc, 022 when that is unavailable.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

TempFile::TempFile(const std::string& folder, const std::string& suffix) {
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.velmora-XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return;
    // mkstemp makes the file private; a finished document should be as
    // readable as any other file the program writes.
    fchmod(fd, 0666 & ~CurrentUmask());
    close(fd);
    m_path = buffer.data();
}

TempFile::~TempFile() {
    if (!m_path.empty()) std::remove(m_path.c_str());
}

bool TempFile::RenameTo(const std::string& finalPath) {
    if (m_path.empty() || std::rename(m_path.c_str(), finalPath.c_str()) != 0) return false;
    m_path.clear();
    return true;
}

}  // namespace velmora
