#include "output/settings_location.h"

#include "base/program_path.h"

#include <unistd.h>

#include <cstdlib>

namespace velmora {

namespace fs = std::filesystem;

fs::path SettingsPathFor(const fs::path& programFolder, const fs::path& configHome) {
    std::error_code ec;
    if (!programFolder.empty()) {
        // An installed copy (its data folder beside it) never writes its
        // settings into the program folder: run as root, that would be
        // /usr/bin/Sys.ini. A portable copy keeps them beside itself.
        const bool installed =
            fs::is_directory(programFolder.parent_path() / "share" / "velmora", ec);
        if (fs::exists(programFolder / "Sys.ini", ec) ||
            (!installed && ::access(programFolder.c_str(), W_OK) == 0)) {
            return programFolder / "Sys.ini";
        }
    }
    return configHome / "Velmora" / "Sys.ini";
}

fs::path DefaultSettingsPath() {
    fs::path config;
    std::error_code ec;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = fs::path(home) / ".config";
    } else {
        config = fs::temp_directory_path(ec);
    }
    const fs::path path = SettingsPathFor(ProgramFolder(), config);
    fs::create_directories(path.parent_path(), ec);
    return path;
}

}  // namespace velmora
