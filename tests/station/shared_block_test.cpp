/*
 * Tests publishing a path into POSIX shared-memory blocks. The Block helper creates a block of
 * kSharedBlockSize bytes, as a receiver would, and unlinks it on destruction. The tests call
 * PublishPathToBlocks and WritePathToBlock and read the NUL-terminated text back. They check three
 * things: a per-user block, named with the uid, is preferred over the well-known name; the
 * well-known block serves when no per-user block exists; and a block owned by another user is
 * refused with kForeign.
 */
#include "station/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "station/handoff_protocol.h"

namespace velmora::handoff {
namespace {

// A block as a receiver makes it, removed again with the test.
class Block {
public:
    explicit Block(std::string name) : m_name(std::move(name)) {
        ::shm_unlink(m_name.c_str());
        // A leftover block from an earlier run is unlinked first, because O_EXCL would otherwise
        // make shm_open fail.
        m_fd = ::shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        // A block that cannot be sized is closed, which leaves Valid false.
        if (m_fd >= 0 && ::ftruncate(m_fd, kSharedBlockSize) != 0) Close();
    }
    ~Block() {
        Close();
        ::shm_unlink(m_name.c_str());
    }
    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    std::string Text() const {
        char bytes[kSharedBlockSize] = {};
        // Reads the whole block and keeps the text up to the first NUL. A short read returns "?".
        if (::pread(m_fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "?";
        return std::string(bytes, ::strnlen(bytes, sizeof bytes));
    }

private:
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    std::string m_name;
    int m_fd = -1;
};

// The pid in the name keeps test processes running at the same time from sharing a block.
std::string TestBlockName() { return "/velmora-block-test-" + std::to_string(::getpid()); }

TEST(SharedBlock, ThePerUserBlockIsPreferredAndTheWellKnownOneServesOtherwise) {
    const std::string name = TestBlockName();
    EXPECT_EQ(PerUserBlockName(name), name + "-" + std::to_string(::getuid()));
    Block wellKnown(name);
    ASSERT_TRUE(wellKnown.Valid());
    EXPECT_EQ(PublishPathToBlocks(name, "/data/一.jpg"), BlockWrite::kWritten);
    EXPECT_EQ(wellKnown.Text(), "/data/一.jpg");

    Block own(PerUserBlockName(name));
    ASSERT_TRUE(own.Valid());
    EXPECT_EQ(PublishPathToBlocks(name, "/data/two.jpg"), BlockWrite::kWritten);
    EXPECT_EQ(own.Text(), "/data/two.jpg");
    EXPECT_EQ(wellKnown.Text(), "/data/一.jpg") << "the well-known block is left alone";
}

TEST(SharedBlock, AnotherUsersBlockIsNeverWritten) {
    // Only root can give the block another owner with fchown, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "making a block another user owns needs root";
    const std::string name = TestBlockName() + "-foreign";
    Block foreign(name);
    ASSERT_TRUE(foreign.Valid());
    // As a hostile local user would leave it: theirs, open to everyone.
    ASSERT_EQ(::fchown(foreign.Fd(), 65534, 65534), 0);
    ASSERT_EQ(::fchmod(foreign.Fd(), 0666), 0);
    EXPECT_EQ(WritePathToBlock(name, "/secret/page.jpg"), BlockWrite::kForeign);
    EXPECT_EQ(PublishPathToBlocks(name, "/secret/page.jpg"), BlockWrite::kForeign);
    EXPECT_EQ(foreign.Text(), "");

    // Our receiver then makes the per-user block, which is the one written.
    Block own(PerUserBlockName(name));
    ASSERT_TRUE(own.Valid());
    EXPECT_EQ(PublishPathToBlocks(name, "/secret/page.jpg"), BlockWrite::kWritten);
    EXPECT_EQ(own.Text(), "/secret/page.jpg");
    EXPECT_EQ(foreign.Text(), "");
}

}  // namespace
}  // namespace velmora::handoff
