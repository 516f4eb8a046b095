#pragma once

#include <string>

namespace velmora {

// A file with a fresh unique name in `folder`, ending in `suffix`, created
// empty (readable as the process's umask allows) and removed again when the
// object goes away unless it was renamed to its final name first. Writers
// build their output under such a name so that a final name only ever holds
// a complete file, and short-lived intermediate files never outlive their use.
class TempFile {
public:
    TempFile(const std::string& folder, const std::string& suffix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Empty when no file could be created.
    const std::string& Path() const { return m_path; }

    // Moves the file to `finalPath` (replacing a file there) and keeps it.
    bool RenameTo(const std::string& finalPath);

private:
    std::string m_path;
};

// The folder part of a file path, "." for a bare file name.
std::string FolderOf(const std::string& path);

}  // namespace velmora
