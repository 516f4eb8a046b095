#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::string Write(const std::string& path, const std::string& bytes, NameClash clash) {
    AtomicFile file(path, clash);
    if (file.TempPath().empty()) return "";
    WriteFileBytes(file.TempPath(), bytes);
    return file.Commit() ? file.FinalPath() : "";
}

size_t HiddenFiles(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        count += entry.path().filename().string().rfind(".velmora-", 0) == 0;
    }
    return count;
}

TEST(AtomicFile, ANewFileNeverReplacesATakenName) {
    TempDir dir;
    const std::string page = (dir / "IMG00007.jpg").string();
    EXPECT_EQ(Write(page, "first", NameClash::kNextFreeName), page);
    EXPECT_EQ(Write(page, "second", NameClash::kNextFreeName), (dir / "IMG00007-1.jpg").string());
    EXPECT_EQ(Write(page, "third", NameClash::kNextFreeName), (dir / "IMG00007-2.jpg").string());
    EXPECT_EQ(ReadFileBytes(page), "first");
    EXPECT_EQ(ReadFileBytes(dir / "IMG00007-2.jpg"), "third");

    const std::string bare = (dir / "no extension").string();
    EXPECT_EQ(Write(bare, "a", NameClash::kNextFreeName), bare);
    EXPECT_EQ(Write(bare, "b", NameClash::kNextFreeName), bare + "-1");

    // What is meant to be replaced still is.
    EXPECT_EQ(Write(page, "rebuilt", NameClash::kReplace), page);
    EXPECT_EQ(ReadFileBytes(page), "rebuilt");
    EXPECT_EQ(HiddenFiles(dir.Path()), 0u);
}

TEST(AtomicFile, WritersRacingForOneNameAllKeepTheirFiles) {
    TempDir dir;
    const std::string page = (dir / "20240305070809.jpg").string();
    constexpr int kWriters = 8;
    std::vector<std::string> taken(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            taken[i] = Write(page, "page " + std::to_string(i), NameClash::kNextFreeName);
        });
    }
    for (std::thread& writer : writers) writer.join();
    const std::set<std::string> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kWriters));
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(ReadFileBytes(taken[i]), "page " + std::to_string(i)) << taken[i];
    }
}

TEST(AtomicFile, AFailedCommitSaysWhyAndLeavesNothing) {
    TempDir dir;
    fs::create_directory(dir / "gone");
    AtomicFile file((dir / "gone" / "page.jpg").string(), NameClash::kNextFreeName);
    ASSERT_FALSE(file.TempPath().empty());
    fs::remove(file.TempPath());
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), ENOENT);
    EXPECT_TRUE(fs::is_empty(dir / "gone"));

    AtomicFile nowhere((dir / "missing" / "page.jpg").string());
    EXPECT_TRUE(nowhere.TempPath().empty());
    EXPECT_EQ(nowhere.Error(), ENOENT);
    EXPECT_FALSE(nowhere.Commit());
}

// A text output (a barcode list, recognised text, the settings) on a full
// disk: nothing half written under its name, the older file intact.
TEST(AtomicFile, AFullDiskLeavesTheOlderFileAndNoPartOfTheNewOne) {
    TempDir dir;
    const std::string text = (dir / "page.txt").string();
    WriteFileBytes(text, "older text");
    std::string written = "x";
    int error = 0;
    {
        test::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active());
        written = WriteFileAtomically(text, std::string(5000, 'y'));
        error = errno;
    }
    EXPECT_EQ(written, "");
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFileBytes(text), "older text");
    EXPECT_EQ(HiddenFiles(dir.Path()), 0u);
    EXPECT_EQ(WriteFileAtomically(text, "newer", NameClash::kNextFreeName),
              (dir / "page-1.txt").string());
}

// A writer killed half-way leaves its hidden file; the next process to write
// into that folder removes it, but never the file of a writer still running.
TEST(AtomicFile, WhatAKilledWriterLeftIsRemovedAtTheNextStart) {
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file(folder + "page.jpg");
        WriteFileBytes(file.TempPath(), "half a page");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(HiddenFiles(dir.Path()), 1u);
    // One of a process that is alive (this one's parent) must stay.
    const std::string alive = folder + ".velmora-" + std::to_string(::getppid()) + "-0-1.jpg";
    WriteFileBytes(alive, "in progress");

    const std::string reserved = ReserveFreshFile(folder, ".jpg");
    ASSERT_FALSE(reserved.empty());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) left.insert(entry.path().string());
    EXPECT_EQ(left, (std::set<std::string>{alive, reserved}));
    fs::remove(reserved);
}

}  // namespace
}  // namespace velmora
