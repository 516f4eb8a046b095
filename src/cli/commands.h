#pragma once

#include "cli/cli_command.h"

namespace velmora::cli {

// One function per subcommand; each lives in <name>_command.cpp.
int RunProcess(CommandContext& context);
int RunCameras(CommandContext& context);
int RunCapture(CommandContext& context);
int RunRecord(CommandContext& context);
int RunOcr(CommandContext& context);
int RunOrientation(CommandContext& context);

// velmora-cli detect [--multi] IMAGE: the page rectangle(s) as JSON lines.
int RunDetect(CommandContext& context);
int RunBarcode(CommandContext& context);
int RunPdf(CommandContext& context);
int RunTiff(CommandContext& context);
int RunMerge(CommandContext& context);

}  // namespace velmora::cli
