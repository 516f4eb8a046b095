#pragma once

#include <filesystem>

namespace velmora {

// The running executable's own path, read once from /proc/self/exe; empty
// when it cannot be read. Every lookup relative to the program (data files,
// modules, a portable Sys.ini) starts from here.
const std::filesystem::path& ProgramPath();

// The folder of the running executable, or empty.
std::filesystem::path ProgramFolder();

}  // namespace velmora
