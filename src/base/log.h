#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora {

// A log file of lines "<prefix> : <time> : <message>", the prefix and the
// time each optional ("%m/%d/%Y %H:%M:%S"). Each line is appended with one
// write, so lines of several threads or processes never interleave. A log
// without a file or not enabled writes nothing.
class CLog {
public:
    enum class Result {
        kNoFile,    // no file name set
        kDisabled,  // not enabled
        kWritten,
        kFailed,  // the file could not be opened or written
    };

    // Messages longer than this are cut.
    static constexpr size_t kMaxMessage = 3000;

    CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void SetFile(std::filesystem::path file);
    std::filesystem::path File() const;
    // Turning a log on deletes its old file first, so the file holds the
    // lines of this use only (the print log of one print command).
    void Enable(bool on);
    // Turning it on without deleting anything: a log that gathers lines of
    // many runs.
    void EnableAppending();
    void SetPrefix(std::string name, bool on);
    void SetTimeStamp(bool on);

    Result Write(std::string_view message);
    Result Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    // Guards every member: settings may change while another thread writes.
    mutable std::mutex m_mutex;
    std::filesystem::path m_file;
    std::string m_prefix;
    bool m_enabled = false;
    bool m_prefixOn = false;
    bool m_timeStampOn = false;
};

// The program's data folder for what it writes about itself (the log):
// $XDG_DATA_HOME/Velmora, usually ~/.local/share/Velmora. Not created here.
std::filesystem::path ProgramDataFolder();

// The one diagnostic log of the process, "log.log" in the program's data
// folder, time-stamped and prefixed with the program's name and process id.
// $VELMORA_LOG names another file; set but empty, it turns the log off.
// Libraries write their diagnostics here and never to standard output.
CLog& DiagnosticLog();

// Shorthands for the diagnostic log.
void LogDiagnostic(std::string_view message);
// "<what>: <strerror(errorNumber)> (errno N)".
void LogErrno(std::string_view what, int errorNumber);

}  // namespace velmora
