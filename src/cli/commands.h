#pragma once

#include "cli/cli_command.h"

namespace velmora::cli {

// One function per subcommand; each lives in <name>_command.cpp.
int RunProcess(CommandContext& context);
int RunOcr(CommandContext& context);
int RunOrientation(CommandContext& context);

}  // namespace velmora::cli
