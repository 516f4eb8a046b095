#include "output/settings_location.h"

#include "base/program_path.h"

#include <unistd.h>

#include <cstdlib>

namespace velmora {

namespace fs = std::filesystem;

fs::path DefaultSettingsPath() {
    const fs::path program = ProgramFolder();
    std::error_code ec;
    if (!program.empty() && (fs::exists(program / "Sys.ini", ec) ||
                             ::access(program.c_str(), W_OK) == 0)) {
        return program / "Sys.ini";
    }
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = fs::path(home) / ".config";
    } else {
        config = fs::temp_directory_path(ec);
    }
    fs::create_directories(config / "Velmora", ec);
    return config / "Velmora" / "Sys.ini";
}

}  // namespace velmora
