#pragma once

#include <filesystem>
#include <string>

namespace velmora::test {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes away. Each test gets its own, so tests can run in
// parallel under ctest without seeing each other's files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Whole content of a file, or "" when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Runs a shell command and returns its standard output; the exit status goes
// to *status when given. Used to check our files with real outside readers.
std::string RunCommand(const std::string& command, int* status = nullptr);

// True when an outside program is on PATH.
bool HaveProgram(const std::string& name);

// While it lives, no file of this process may grow past `bytes`: a write
// beyond fails with EFBIG as on a full disk. Restores the old limit after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return m_active; }

private:
    unsigned long m_oldSoft = 0;
    bool m_active = false;
};

// Quotes a path for a POSIX shell command line.
std::string ShellQuote(const std::string& text);

}  // namespace velmora::test
