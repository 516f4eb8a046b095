#pragma once

#include <filesystem>

namespace velmora {

// Where Sys.ini lives when no path is given: beside the program when that
// folder already holds one or is writable (portable use), otherwise
// $XDG_CONFIG_HOME/Velmora/Sys.ini (usually ~/.config/Velmora/Sys.ini),
// whose folder is created.
std::filesystem::path DefaultSettingsPath();

}  // namespace velmora
