#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::test {

// While it lives, the process's diagnostic log writes into a file of its own
// folder, so a test can check what a library logged. Restores the log's
// previous file afterwards.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages logged so far, without the prefix and time stamp.
    std::vector<std::string> Messages() const;

private:
    TempDir m_dir;
    std::filesystem::path m_previous;
};

}  // namespace velmora::test
