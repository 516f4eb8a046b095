#pragma once

#include <string>

namespace velmora {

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
