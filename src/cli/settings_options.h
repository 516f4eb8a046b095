#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/option_parsing.h"
#include "output/system_settings.h"
#include "station/command_station.h"

namespace velmora::cli {

// One "--set SECTION/Key=VALUE" override.
struct SettingOverride {
    std::string section;
    std::string key;
    std::string value;
};

// Parses "SECTION/Key=VALUE" for a key of Sys.ini (names matched without
// regard to case); nullopt with `error` set when the text is malformed or
// names no key a user may set.
std::optional<SettingOverride> ParseOverride(const std::string& text, std::string& error);

// --config and every --set of a command line. nullopt when a --set is
// refused; the message is on `err` and the exit status is 2.
struct CommonOptions {
    std::string configPath;  // "" for the default location
    std::vector<SettingOverride> overrides;
};
std::optional<CommonOptions> TakeCommonOptions(const CArguments& arguments,
                                               const std::string& command, std::ostream& err);

// Whether a command keeps anything in the settings file (the running number,
// the camera's first-start sizes) or only reads it.
enum class SettingsUse { kReadOnly, kStored };

// The settings a command runs with: the file's with the overrides applied
// through the same read rules, as if they stood in the file. The overrides
// never reach the file. A kStored command creates a missing file with every
// key (as the program's first start does); a kReadOnly command never writes
// the file and runs on the defaults when there is none.
// (CommandSettings: the station's; `stored` is saved back at the end for
// kStored.)

// Loads `configPath` (the default location when empty), applies the
// overrides and sets the process's image pixel limit. On failure says why
// on `err` and sets `status`: 2 for an override the read rules would
// replace ("IMAGE/COLOR=abc" reads as 0), 1 for a file that cannot be used.
std::optional<CommandSettings> LoadCommandSettings(const CommonOptions& options, SettingsUse use,
                                                   const std::string& command, std::ostream& err,
                                                   int& status);

// Makes the run's output folder. False with the reason on `err` when it
// cannot be used (a FILE/FOLDPATH too long to read whole is never cut to
// another folder).
bool PrepareOutputFolder(SystemSettings& run, const std::string& command, std::ostream& err);

}  // namespace velmora::cli
