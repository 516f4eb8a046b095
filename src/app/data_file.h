#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// Where the window finds a read-only data file such as
// "translations/velmora_en.qm": "" when it is nowhere. The one place the
// desktop program asks for data files, so the lookup can change in one spot.
std::filesystem::path LocateAppDataFile(const std::string& name);

}  // namespace velmora
