#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velmora {

// Reads the whole of a regular file of at most `maxBytes` bytes. Every file
// the program takes from outside goes through here or checks the same way:
// what it is and how large it is are known before a byte is read, so a
// folder, a device (/dev/zero), a pipe or a socket given by mistake is
// refused at once instead of crashing, filling the memory or waiting
// forever. nullopt on failure, with the reason in `why` (when given) as words
// to follow the file's name: "is a folder", "is not a regular file (a
// device, a pipe or a socket)", "is larger than 64 MiB", "does not exist",
// "cannot be opened: Permission denied".
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                           std::string* why = nullptr);

}  // namespace velmora
