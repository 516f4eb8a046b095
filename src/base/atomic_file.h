#pragma once

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace velmora {

// Whether a file name (without its folder) takes the form of this program's
// temporary files (".velmora-..."). No name the program gives a saved file
// may: the sweep of abandoned temporary files looks for that form.
bool TakesTempFileName(std::string_view fileName);

// Creates a new empty file with a unique hidden name in `folder` (with its
// trailing "/", or "" for the working folder) ending in `suffix`, readable as
// the umask allows. Returns its path, or "" when none could be created. The
// first call for a folder in a process first removes what writers killed
// before they finished left there (see RemoveStaleTempFiles).
std::string ReserveFreshFile(const std::string& folder, const std::string& suffix);
// The same, with `lock` set to a descriptor holding a shared lock on the new
// file: while it stays open no sweep removes the file.
std::string ReserveFreshFile(const std::string& folder, const std::string& suffix, CUniqueFd* lock);

// Removes from `folder` (with its trailing "/") only the temporary files this
// program provably made and abandoned: a write killed half-way leaves one
// behind. A file goes only when its name has exactly the temporary form, it
// is a regular file of this user with one link, untouched for an hour, its
// process is gone and no writer holds its lock. Returns how many went.
int RemoveStaleTempFiles(const std::string& folder);

// What a finished file does when its final name is already taken.
enum class NameClash {
    // It replaces that file: a document being rebuilt, the settings file, an
    // output the caller named on purpose.
    kReplace,
    // It never replaces anything: a new capture takes the first free name of
    // "name.ext", "name-1.ext", "name-2.ext", ..., claimed by an exclusive
    // create in the same step that gives the file its name.
    kNextFreeName,
};

// A file written under a temporary name beside its final path and moved into
// place only when it is complete and on the disk, so a full disk, a missing
// permission or a crash never leaves a zero-byte or half-written file under
// the final name. Destroying an uncommitted AtomicFile removes the temporary
// file.
class AtomicFile {
public:
    // `finalPath` is where the file goes; the temporary name keeps its
    // extension, so writers that choose the format by extension still work.
    explicit AtomicFile(std::string finalPath, NameClash clash = NameClash::kReplace);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary path to write to; empty when it could not be reserved.
    const std::string& TempPath() const { return m_tempPath; }
    // Where the file goes; after a successful Commit with kNextFreeName, the
    // name it actually took.
    const std::string& FinalPath() const { return m_finalPath; }

    // Flushes the finished temporary file to the disk and gives it its final
    // name as the NameClash rule says. False (and the temporary file removed)
    // on failure; Error() then holds the errno.
    bool Commit();

    // The errno of the failure to reserve or commit; 0 when there was none.
    int Error() const { return m_error; }

private:
    bool MoveIntoFreeName();

    std::string m_finalPath;
    std::string m_tempPath;
    CUniqueFd m_lock;  // keeps the sweep of other processes off the temporary file
    NameClash m_clash;
    int m_error = 0;
    bool m_committed = false;
};

// Claims the first free name of "name.ext", "name-1.ext", ... by creating
// it empty with an exclusive create, for a writer that fills the file in
// place (a recording). Returns the name claimed, "" with errno set when none
// could be.
std::string ClaimFreeName(const std::string& path);

// Writes `bytes` to `path` (created or truncated), checking every write and
// the close. False with errno set on failure; the file may then be partial.
bool WriteBytes(const std::string& path, std::string_view bytes);

// `bytes` as a whole file at `path` through an AtomicFile. Returns the path
// the file took, or "" with errno set when nothing complete was written.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes,
                                NameClash clash = NameClash::kReplace);

}  // namespace velmora
