#pragma once

#include <filesystem>

namespace velmora {

// Where Sys.ini lives when no path is given: beside the program when that
// folder already holds one, or is writable and not an installed copy's
// (portable use); otherwise $XDG_CONFIG_HOME/Velmora/Sys.ini (usually
// ~/.config/Velmora/Sys.ini), whose folder is created.
std::filesystem::path DefaultSettingsPath();

// The same choice for a given program folder and configuration folder.
std::filesystem::path SettingsPathFor(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& configHome);

}  // namespace velmora
