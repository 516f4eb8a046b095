#pragma once

#include "cli/cli_command.h"

namespace velmora::cli {

// One function per subcommand; each lives in <name>_command.cpp.

}  // namespace velmora::cli
