#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>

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

// Sets the file's modification time `seconds` into the past.
void Age(const std::string& path, int seconds) {
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The id of a process that has ended.
pid_t DeadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A writer killed half-way leaves its hidden file; a later process writing
// into that folder removes it once it is old, but never the file of a writer
// still running.
TEST(AtomicFile, WhatAKilledWriterLeftIsRemovedAtALaterStart) {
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
    Age(folder + *Entries(dir.Path()).begin(), 2 * 3600);
    // One of a process that is alive (this one's parent) must stay.
    const std::string alive = ".velmora-" + std::to_string(::getppid()) + "-0-1.jpg";
    WriteFileBytes(folder + alive, "in progress");
    Age(folder + alive, 2 * 3600);

    const std::string reserved = ReserveFreshFile(folder, ".jpg");
    ASSERT_FALSE(reserved.empty());
    EXPECT_EQ(Entries(dir.Path()),
              (std::set<std::string>{alive, fs::path(reserved).filename().string()}));
    fs::remove(reserved);
}

// The sweep removes only what this program provably made and abandoned; a
// page or a user's file of a similar shape, a live writer's file in another
// process namespace (its process id means nothing here), a file of another
// user or with a second name all stay.
TEST(AtomicFile, TheSweepRemovesOnlyAbandonedTemporaryFilesOfOurOwn) {
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    const std::string dead = std::to_string(DeadProcessId());
    struct Case {
        std::string name;
        bool removed;
        std::string why;
    };
    const std::vector<Case> cases = {
        {".velmora-" + dead + "-0-123.jpg", true, "abandoned"},
        {".velmora-" + dead + "-1-124PTmp.bmp.jpg", true, "abandoned, with a suffix"},
        {".velmora-" + dead + "-2-125.jpg", false, "fresh"},
        {".velmora-" + dead + "-invoice", false, "a page of that name"},
        {".velmora-" + dead + "-3-126-contract.pdf", false, "a user's file"},
        {".velmora-" + dead + "-4-127.jpg", false, "locked by a live writer"},
        {".velmora-" + dead + "-5-128.jpg", false, "a second link"},
        {".velmora-" + dead + "-6-129.jpg", false, "another user's"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(folder + c.name, "bytes");
        if (c.why != "fresh") Age(folder + c.name, 2 * 3600);
    }
    const int locked = ::open((folder + cases[5].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_SH), 0);
    ASSERT_EQ(::link((folder + cases[6].name).c_str(), (folder + "kept-link").c_str()), 0);
    const bool root = ::geteuid() == 0;
    // Only root can give a file away; others check the rest.
    if (root) {
        ASSERT_EQ(::chown((folder + cases[7].name).c_str(), 65534, 65534), 0);
    } else {
        fs::remove(folder + cases[7].name);
    }

    EXPECT_EQ(RemoveStaleTempFiles(folder), 2);
    const std::set<std::string> left = Entries(dir.Path());
    for (const Case& c : cases) {
        if (c.why == "another user's" && !root) continue;
        EXPECT_EQ(left.count(c.name) == 0, c.removed) << c.name << " (" << c.why << ")";
    }
    ::close(locked);
}

TEST(AtomicFile, NoSavedNameTakesTheTemporaryForm) {
    EXPECT_TRUE(TakesTempFileName(".velmora-4242-invoice"));
    EXPECT_TRUE(TakesTempFileName(".velmora-99999-contract"));
    EXPECT_FALSE(TakesTempFileName("velmora-1-2-3.jpg"));
    EXPECT_FALSE(TakesTempFileName(".velmora"));
}

}  // namespace
}  // namespace velmora
