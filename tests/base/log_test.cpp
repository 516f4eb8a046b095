/*
 * Tests the line log: writes are refused until a file is set and logging is on, and turning it on
 * empties an earlier file while the appending mode keeps it. The optional prefix and time stamp
 * come before the message, each followed by " : ". Writing keeps the caller's errno, creates a
 * missing folder, cuts long messages and keeps the lines of concurrent writers whole.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace velmora {
namespace {

// Splits the file at newlines; the final newline gives no empty last line.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadFileBytes(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A missing file is reported before the disabled state, and a disabled write does not create the
// file.
TEST(Log, WritesNothingWithoutAFileOrWhenDisabled) {
    test::TempDir dir;
    CLog log;
    EXPECT_EQ(log.Write("x"), CLog::Result::kNoFile);
    log.SetFile(dir / "log.log");
    EXPECT_EQ(log.Write("x"), CLog::Result::kDisabled);
    EXPECT_FALSE(std::filesystem::exists(dir / "log.log"));
    log.Enable(true);
    log.Enable(false);
    EXPECT_EQ(log.Write("x"), CLog::Result::kDisabled);
}

TEST(Log, LinesCarryPrefixAndTimeStampWhenAskedAndEnablingEmptiesTheFile) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "log.log", "a line of an earlier run\n");
    CLog log;
    log.SetFile(dir / "log.log");
    log.Enable(true);
    EXPECT_EQ(log.Write("plain"), CLog::Result::kWritten);
    log.SetTimeStamp(true);
    EXPECT_EQ(log.Printf("开始打印任务状态：%d", 1), CLog::Result::kWritten);
    log.SetPrefix("Print", true);
    EXPECT_EQ(log.Write("both"), CLog::Result::kWritten);

    const std::vector<std::string> lines = Lines(dir / "log.log");
    // Three lines and no more: the earlier run's line was removed when logging was turned on.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "plain");
    // The stamp takes 19 characters, "dd/dd/dddd dd:dd:dd", so the message starts at index 19.
    const std::regex stamp(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(lines[1].substr(0, 19), stamp)) << lines[1];
    EXPECT_EQ(lines[1].substr(19), " : 开始打印任务状态：1");
    // With both set, the prefix and " : " take 8 characters, the stamp the next 19, and the
    // message follows at 27.
    EXPECT_EQ(lines[2].substr(0, 8), "Print : ");
    EXPECT_EQ(lines[2].substr(27), " : both");
}

// A failure is logged before its errno becomes the message: the first line
// of a first run creates the log's folder, and must leave errno alone.
TEST(Log, WritingKeepsTheCallersErrno) {
    // errno is set right before each write, so a changed value can only come from the log.
    test::TempDir dir;
    CLog log;
    log.SetFile(dir / "not-yet" / "log.log");
    log.EnableAppending();
    errno = EFBIG;
    EXPECT_EQ(log.Write("first line"), CLog::Result::kWritten);
    EXPECT_EQ(errno, EFBIG);
    log.SetFile(dir / "not-a-folder" / "log.log");
    test::WriteFileBytes(dir / "not-a-folder", "a file");
    errno = ENOSPC;
    // The parent path is a plain file, so the folder cannot be created and the write fails.
    EXPECT_EQ(log.Printf("%s", "cannot be written"), CLog::Result::kFailed);
    EXPECT_EQ(errno, ENOSPC);
}

TEST(Log, AppendingKeepsTheOldLinesAndLongMessagesAreCut) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "log.log", "earlier\n");
    CLog log;
    log.SetFile(dir / "log.log");
    log.EnableAppending();
    log.Write(std::string(5000, 'x'));
    const std::vector<std::string> lines = Lines(dir / "log.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier");
    // The cut message is exactly kMaxMessage characters long; nothing of it spills onto a third
    // line.
    EXPECT_EQ(lines[1].size(), CLog::kMaxMessage);
}

TEST(Log, CreatesTheMissingFolderAndReportsAnUnwritableFile) {
    test::TempDir dir;
    CLog log;
    log.SetFile(dir / "new" / "folder" / "log.log");
    log.EnableAppending();
    EXPECT_EQ(log.Write("first"), CLog::Result::kWritten);
    // A folder passed as the file makes the write fail rather than be dropped quietly.
    log.SetFile(dir.Path());  // a folder cannot be opened for writing
    EXPECT_EQ(log.Write("lost"), CLog::Result::kFailed);
}

TEST(Log, LinesOfManyThreadsNeverInterleave) {
    test::TempDir dir;
    CLog log;
    log.SetFile(dir / "log.log");
    log.EnableAppending();
    log.SetPrefix("t", true);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.Write(std::string(100, static_cast<char>('a' + t)));
        });
    }
    // Clearing the vector joins each jthread, so all 800 writes are done before the file is read.
    threads.clear();
    const std::vector<std::string> lines = Lines(dir / "log.log");
    ASSERT_EQ(lines.size(), 800u);
    for (const std::string& line : lines) {
        // Each line is the "t : " prefix (4 characters) plus 100 letters; no time stamp was asked
        // for.
        ASSERT_EQ(line.size(), 104u);
        // Every character after the prefix must match the first, so a line never mixes two
        // threads' letters.
        EXPECT_EQ(line.find_first_not_of(line[4], 4), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace velmora
