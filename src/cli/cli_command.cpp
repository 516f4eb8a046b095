#include "cli/cli_command.h"

#include <ostream>

#include "cli/commands.h"

namespace velmora::cli {

const std::vector<CommandEntry>& Commands() {
    static const std::vector<CommandEntry> commands = {
        {"detect", "detect [--multi] IMAGE", RunDetect},
        {"process", "process [--config FILE] [--set SECTION/Key=VALUE]... [--name NAME] IMAGE...",
         RunProcess},
        {"ocr", "ocr [--config FILE] IMAGE [-o OUT]", RunOcr},
        {"orientation", "orientation IMAGE", RunOrientation},
        {"barcode", "barcode [--time] IMAGE...", RunBarcode},
        {"pdf", "pdf [--ocr] [--config FILE] OUT.pdf IMAGE...", RunPdf},
        {"tiff", "tiff [--color 0|1|2] OUT.tif IMAGE...", RunTiff},
        {"merge", "merge [--side-by-side] [--gap N] [--color 0|1|2] A B BASE", RunMerge},
        {"cameras", "cameras [--virtual-camera[=SOURCE]]", RunCameras},
        {"capture",
         "capture [--virtual-camera[=SOURCE]] [--config FILE] [--count N] [--interval SECONDS] "
         "[--set SECTION/Key=VALUE]...",
         RunCapture},
        {"record", "record [--virtual-camera[=SOURCE]] [--config FILE] --seconds S [--encoder NAME]",
         RunRecord},
    };
    return commands;
}

namespace {

void PrintUsage(std::ostream& err) {
    err << "usage: velmora-cli COMMAND [ARGS...]\n";
    for (const CommandEntry& command : Commands()) {
        err << "  velmora-cli " << command.usage << "\n";
    }
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    if (argv.size() < 2 || argv[1] == "--help" || argv[1] == "-h") {
        PrintUsage(argv.size() < 2 ? err : out);
        return argv.size() < 2 ? 2 : 0;
    }
    for (const CommandEntry& command : Commands()) {
        if (argv[1] == command.name) {
            CommandContext context{{argv.begin() + 2, argv.end()}, out, err};
            return command.run(context);
        }
    }
    err << "velmora-cli: unknown command '" << argv[1] << "'\n";
    PrintUsage(err);
    return 2;
}

}  // namespace velmora::cli
