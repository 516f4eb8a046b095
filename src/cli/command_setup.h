#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/option_parsing.h"
#include "cli/settings_options.h"

namespace velmora::cli {

// A command's arguments, checked, and the settings it runs with.
struct CommandSetup {
    CArguments arguments;
    CommonOptions common;
    CommandSettings settings;
};

// The first steps every command takes: parses the arguments with the
// command's own options and the common ones, checks its operands with
// `operandsFit` (before anything is read or created), then loads the
// settings. nullopt when the command must stop: the reason is on the error
// stream and `status` holds the exit status (2 for wrong arguments).
std::optional<CommandSetup> SetUpCommand(CommandContext& context, const char* command,
                                         const std::vector<OptionSpec>& ownOptions,
                                         const std::function<bool(const CArguments&)>& operandsFit,
                                         SettingsUse use, int& status);

// Whether `name` (the --name of the free-name scheme) can name a file; when
// not, says why on the error stream.
bool CheckFreeName(const std::string& name, const char* command, std::ostream& err);

}  // namespace velmora::cli
