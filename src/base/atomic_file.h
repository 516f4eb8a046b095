#pragma once

#include <string>

namespace velmora {

// Creates a new empty file with a unique hidden name in `folder` (with its
// trailing "/", or "" for the working folder) ending in `suffix`, readable as
// the umask allows. Returns its path, or "" when none could be created.
std::string ReserveFreshFile(const std::string& folder, const std::string& suffix);

// A file written under a temporary name beside its final path and moved into
// place only when it is complete, so a full disk, a missing permission or a
// crash never leaves a zero-byte or half-written file under the final name.
// Destroying an uncommitted AtomicFile removes the temporary file.
class AtomicFile {
public:
    // `finalPath` is where the file goes; the temporary name keeps its
    // extension, so writers that choose the format by extension still work.
    explicit AtomicFile(std::string finalPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary path to write to; empty when it could not be reserved.
    const std::string& TempPath() const { return m_tempPath; }
    const std::string& FinalPath() const { return m_finalPath; }

    // Moves the finished temporary file to the final path, replacing any
    // file of that name. False (and the temporary file removed) on failure.
    bool Commit();

private:
    std::string m_finalPath;
    std::string m_tempPath;
    bool m_committed = false;
};

}  // namespace velmora
