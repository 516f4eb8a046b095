/*
 * Points the diagnostic log at a file in its own temporary folder for its lifetime, then restores
 * the previous file. Messages reads that file back.
 */
#include "support/log_capture.h"

#include <sstream>

#include "base/log.h"

namespace velmora::test {

LogCapture::LogCapture() : m_previous(DiagnosticLog().File()) {
    DiagnosticLog().SetFile(m_dir / "log.log");
}

LogCapture::~LogCapture() { DiagnosticLog().SetFile(m_previous); }

std::vector<std::string> LogCapture::Messages() const {
    std::vector<std::string> messages;
    std::istringstream lines(ReadFileBytes(m_dir / "log.log"));
    // Everything up to the second " : " is dropped; a line with fewer separators is kept whole.
    for (std::string line; std::getline(lines, line);) {
        // "<program[pid]> : <time> : <message>"
        const size_t first = line.find(" : ");
        const size_t second = first == std::string::npos ? first : line.find(" : ", first + 3);
        messages.push_back(second == std::string::npos ? line : line.substr(second + 3));
    }
    return messages;
}

}  // namespace velmora::test
