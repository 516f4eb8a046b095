#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "output/system_settings.h"

namespace velmora::cli {

// One "--set SECTION/Key=VALUE" override.
struct SettingOverride {
    std::string section;
    std::string key;
    std::string value;
};

// Parses "SECTION/Key=VALUE"; nullopt when the text has no section or key.
std::optional<SettingOverride> ParseOverride(const std::string& text);

// The settings a command runs with: the file's (created with every key when
// missing) with the overrides applied through the same read rules, as if
// they stood in the file. The file itself does not take the overrides.
struct CommandSettings {
    SystemSettings stored;  // what the file holds; saved back at the end
    SystemSettings run;     // what this run uses
};

// Loads `configPath` (or the default location when empty). Errors go to
// `err`; nullopt on failure.
std::optional<CommandSettings> LoadCommandSettings(const std::string& configPath,
                                                   const std::vector<SettingOverride>& overrides,
                                                   std::ostream& err);

}  // namespace velmora::cli
