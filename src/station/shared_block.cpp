/*
 * Writes a file path into a receiver's POSIX shared memory block. Each write opens the block by
 * name, checks who owns it and how big it is, maps a fixed-size view and overwrites the whole
 * view. The view unmaps itself when it leaves scope. PublishPathToBlocks prefers the per-user
 * block and falls back to the well-known name only when that block is absent or belongs to someone
 * else.
 */
#include "station/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/unique_fd.h"
#include "station/handoff_protocol.h"

namespace velmora::handoff {

namespace {

// Unmaps the view when it goes out of scope.
class CMappedBlock {
public:
    // A failed mmap leaves m_data at MAP_FAILED, which IsValid reports and the destructor skips.
    CMappedBlock(int fd, std::size_t size)
        : m_size(size), m_data(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) {}
    ~CMappedBlock() {
        if (m_data != MAP_FAILED) ::munmap(m_data, m_size);
    }
    CMappedBlock(const CMappedBlock&) = delete;
    CMappedBlock& operator=(const CMappedBlock&) = delete;
    bool IsValid() const { return m_data != MAP_FAILED; }
    char* Data() const { return static_cast<char*>(m_data); }

private:
    std::size_t m_size;
    void* m_data;
};

}  // namespace

// For block "viewer" and user id 1000 this gives "viewer-1000".
std::string PerUserBlockName(const std::string& blockName) {
    return blockName + "-" + std::to_string(::getuid());
}

BlockWrite WritePathToBlock(const std::string& blockName, std::string_view path) {
    // shm_open without O_CREAT only opens an existing block, so a missing receiver gives kNoBlock.
    CUniqueFd block(::shm_open(blockName.c_str(), O_RDWR | O_CLOEXEC, 0));
    if (!block.IsValid()) return BlockWrite::kNoBlock;
    struct stat info {};
    if (::fstat(block.Get(), &info) != 0) return BlockWrite::kUnmappable;
    // Another user's block would carry our file names to them.
    if (info.st_uid != ::getuid()) return BlockWrite::kForeign;
    // Writing past the end of a smaller block would fault.
    if (info.st_size < static_cast<off_t>(kSharedBlockSize)) return BlockWrite::kUnmappable;
    CMappedBlock view(block.Get(), kSharedBlockSize);
    if (!view.IsValid()) return BlockWrite::kUnmappable;
    // One byte below the block size is kept free so the zero from the memset ends the string.
    const std::string_view cut = CutUtf8(path, kSharedBlockSize - 1);
    std::memset(view.Data(), 0, kSharedBlockSize);
    std::memcpy(view.Data(), cut.data(), cut.size());
    return BlockWrite::kWritten;
}

BlockWrite PublishPathToBlocks(const std::string& blockName, std::string_view path) {
    const BlockWrite own = WritePathToBlock(PerUserBlockName(blockName), path);
    // A block of ours that was written or could not be mapped is final; only a missing or foreign
    // per-user block tries the well-known name, which goes through the same owner check.
    if (own != BlockWrite::kNoBlock && own != BlockWrite::kForeign) return own;
    return WritePathToBlock(blockName, path);
}

}  // namespace velmora::handoff
