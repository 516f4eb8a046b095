#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::handoff {

enum class BlockWrite {
    kWritten,
    kNoBlock,     // no block of that name: nobody to tell
    kForeign,     // a block of that name belongs to another user: never written to
    kUnmappable,  // the block exists but cannot be mapped (too small, refused)
};

// The per-user name of a block: `blockName` followed by "-" and the user's id.
// Any local user may create the well-known name first (shared memory has no
// per-user folders), so a receiver that finds it taken by someone else makes
// this one instead; the station looks for it before the well-known name.
std::string PerUserBlockName(const std::string& blockName);

// Writes the path into the receiver's shared memory block: UTF-8, cut at
// 255 bytes on a character boundary, zero-terminated, the rest of the block
// zeroed. The block is opened for each write, so a receiver that restarts
// and makes a new block is found, and never created here.
BlockWrite WritePathToBlock(const std::string& blockName, std::string_view path);

// Writes to the per-user block when there is one of ours, otherwise to the
// well-known block: what a publish request does.
BlockWrite PublishPathToBlocks(const std::string& blockName, std::string_view path);

}  // namespace velmora::handoff
