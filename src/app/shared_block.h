#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::handoff {

enum class BlockWrite {
    kWritten,
    kNoBlock,     // no block of that name (or one of another user): nobody to tell
    kUnmappable,  // the block exists but cannot be mapped (too small, refused)
};

// Writes the path into the receiver's shared memory block: UTF-8, cut at
// 255 bytes on a character boundary, zero-terminated, the rest of the block
// zeroed. The block is opened for each write, so a receiver that restarts
// and makes a new block is found, and never created here.
BlockWrite WritePathToBlock(const std::string& blockName, std::string_view path);

}  // namespace velmora::handoff
