#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What `velmora` is started with.
struct StationOptions {
    std::string configPath;                    // --config FILE; "" = the default Sys.ini
    std::optional<std::string> virtualSource;  // --virtual-camera[=SOURCE]; "" = the bundled scenes
    bool help = false;                         // --help
};

// The usage line printed for --help and for a bad option.
extern const char kStationUsage[];

// Reads the arguments after the program's name (Qt's own options already
// taken out); nullopt for an unknown option or a missing value.
std::optional<StationOptions> ParseStationOptions(const std::vector<std::string>& arguments);

}  // namespace velmora
