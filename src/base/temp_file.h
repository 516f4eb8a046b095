#pragma once

#include <string>

#include "base/unique_fd.h"

namespace velmora {

// A short-lived intermediate file (a re-encoded page, a print image) with a
// fresh unique name in `folder`, ending in `suffix`. Created empty, and
// removed when the object goes away, whatever happened in between.
class TempFile {
public:
    TempFile(const std::string& folder, const std::string& suffix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Empty when no file could be created.
    const std::string& Path() const { return m_path; }

private:
    CUniqueFd m_lock;  // keeps the sweep of other processes off the file
    std::string m_path;
};

// The folder part of a file path, "." for a bare file name.
std::string FolderOf(const std::string& path);

}  // namespace velmora
