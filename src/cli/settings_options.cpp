#include "cli/settings_options.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "output/naming.h"
#include "output/settings_location.h"

namespace velmora::cli {

std::optional<SettingOverride> ParseOverride(const std::string& text) {
    const size_t slash = text.find('/');
    const size_t equals = text.find('=', slash == std::string::npos ? 0 : slash);
    if (slash == std::string::npos || equals == std::string::npos || slash == 0 ||
        equals == slash + 1) {
        return std::nullopt;
    }
    return SettingOverride{text.substr(0, slash), text.substr(slash + 1, equals - slash - 1),
                           text.substr(equals + 1)};
}

std::optional<CommandSettings> LoadCommandSettings(const std::string& configPath,
                                                   const std::vector<SettingOverride>& overrides,
                                                   std::ostream& err) {
    namespace fs = std::filesystem;
    const fs::path path = configPath.empty() ? DefaultSettingsPath() : fs::path(configPath);
    CommandSettings settings;
    if (!settings.stored.ini.EnsureFile(path)) {
        err << "velmora-cli: cannot create the settings file " << path.string() << "\n";
        return std::nullopt;
    }
    settings.stored.Load();
    RefreshOutputFolder(settings.stored);
    settings.run = settings.stored;
    if (overrides.empty()) return settings;

    // The overrides go into a scratch copy of the file, so that they pass the
    // same read rules and normalisations as stored values.
    std::error_code ec;
    std::string scratch = (fs::temp_directory_path(ec) / "velmora-settings-XXXXXX").string();
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        err << "velmora-cli: cannot create a scratch settings file\n";
        return std::nullopt;
    }
    ::close(fd);
    fs::copy_file(path, scratch, fs::copy_options::overwrite_existing, ec);
    IniFile scratchIni(scratch);
    bool ok = !ec;
    for (const SettingOverride& o : overrides) {
        ok = ok && scratchIni.WriteString(o.section, o.key, o.value, false);
    }
    if (ok) {
        settings.run.ini = scratchIni;
        settings.run.Load();
        settings.run.ini = settings.stored.ini;
        settings.run.currentFolder.clear();
        RefreshOutputFolder(settings.run);
    }
    fs::remove(scratch, ec);
    if (!ok) {
        err << "velmora-cli: cannot apply the --set values\n";
        return std::nullopt;
    }
    return settings;
}

}  // namespace velmora::cli
