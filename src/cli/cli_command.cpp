/*
 * Holds the table of velmora-cli subcommands, each with its one-line usage, its help text and its
 * run function, and dispatches a command line to them. RunCli looks argv[1] up by exact name in
 * Commands(), builds a CommandContext from the arguments after it, answers a help request itself,
 * and otherwise returns whatever the command's run function returns. The printers for one command
 * and for the whole program share the common-options text. The full program help also lists every
 * settings key from SettingKeys() together with the values it takes.
 */
#include "cli/cli_command.h"

#include <ostream>

#include "cli/commands.h"
#include "cli/option_parsing.h"
#include "output/system_settings.h"

namespace velmora::cli {

namespace {

// Appended both to each command's full help and to the full program help, so the options that
// SetUpCommand adds to every command are described only once.
constexpr const char* kCommonHelp =
    "Every command also takes:\n"
    "  --config FILE              the settings file (default: Sys.ini beside the program when\n"
    "                             that folder holds one or is writable, else\n"
    "                             ~/.config/Velmora/Sys.ini)\n"
    "  --set SECTION/Key=VALUE    a setting for this run only, never stored; an unknown key or\n"
    "                             a value the key does not take is an error (status 2)\n"
    "  -h, --help                 this command's help\n"
    "Exit status: 0 success, 1 failure (the reason on standard error), 2 wrong arguments.\n";

}  // namespace

const std::vector<CommandEntry>& Commands() {
    // A function-local static, built on the first call, after which the same vector is returned
    // every time. References handed out by CommandNamed therefore stay valid for the rest of the
    // run.
    static const std::vector<CommandEntry> commands = {
        {"detect", "detect [--multi] IMAGE",
         "Prints the page the capture would crop as one JSON line (centre, size, angle,\n"
         "corners in frame pixels), or {\"found\":false}.\n"
         "  --multi                    every document of the frame, one line each\n",
         RunDetect},
        {"process", "process [--name NAME] IMAGE...",
         "Runs each image through the capture command as the camera's newest frame and\n"
         "prints every file written, one path a line. A capture never replaces a file: a\n"
         "taken name gets \"-1\", \"-2\", ... The running number (IMAGE/INDEX) is stored after\n"
         "each capture; when it cannot be stored the status is 1. With OTHER/MERGE=TRUE the\n"
         "pages are merged in pairs, in order (an odd last page is kept and reported); with\n"
         "IMAGE/PDFORTIF=1|2 they are collected into one TIF or PDF written at the end.\n"
         "  --name NAME                the file name for naming scheme 2 (free name)\n",
         RunProcess},
        {"ocr", "ocr [-o OUT] IMAGE",
         "Prints the recognised text (UTF-8) of the page in the photo. The page is cut as\n"
         "IMAGE/CUTPAGETYPE says: give --set IMAGE/CUTPAGETYPE=1 for a photo of a page.\n"
         "  -o OUT                     write the text to OUT (replaced if it exists) instead:\n"
         "                             OUT.doc a Word 97 document through LibreOffice (a .txt\n"
         "                             beside it where LibreOffice is not installed), else text\n",
         RunOcr},
        {"orientation", "orientation IMAGE",
         "Prints how far the text of the page is turned: 0, 90, 180, 270 or \"no decision\".\n",
         RunOrientation},
        {"barcode", "barcode [--time] IMAGE...",
         "Prints one line per code: TYPE<TAB>DATA, and with several images\n"
         "IMAGE<TAB>TYPE<TAB>DATA. In IMAGE and DATA a tab is written \\t, a line break \\n,\n"
         "a carriage return \\r and a backslash \\\\, so that one line is one code.\n"
         "  --time                     also print time_ms<TAB>MS<TAB>IMAGE on standard error\n",
         RunBarcode},
        {"pdf", "pdf [--ocr] OUT.pdf IMAGE...",
         "Writes one PDF page per image (every page of a multi-page TIF), each as large in\n"
         "points as the image in pixels; .jpg files go in as they are once they decode\n"
         "whole. OUT.pdf is replaced if it exists and is not one of the images; a failed\n"
         "run leaves it as it was.\n"
         "  --ocr                      lay each page's recognised text over it, hidden, so\n"
         "                             readers find and copy it (also OCR/SearchablePdf=TRUE)\n",
         RunPdf},
        {"tiff", "tiff [--color 0|1|2] OUT.tif IMAGE...",
         "Writes a multi-page TIF, one page per image (every page of a multi-page TIF).\n"
         "OUT.tif is replaced if it exists and is not one of the images; a failed run\n"
         "leaves it as it was. Resolution and JPEG quality: IMAGE/XDPI, YDPI, JPGQuality.\n"
         "  --color 0|1|2              0 colour JPEG pages (default), 1 grey JPEG, 2 Group 4\n",
         RunTiff},
        {"merge", "merge [--side-by-side] [--gap N] [--color 0|1|2] A B BASE",
         "Joins A and B, A above B (or left of it), on white: BASE.jpg, or BASE.tif in\n"
         "black-and-white. The result is replaced if it exists and is neither A nor B.\n"
         "Resolution and JPEG quality: IMAGE/XDPI, YDPI, JPGQuality.\n"
         "  --side-by-side             A left of B instead of above it\n"
         "  --gap N                    N white pixels between them, 0..1048576 (default 0)\n"
         "  --color 0|1|2              0 colour (default), 1 grey, 2 black-and-white (Otsu)\n",
         RunMerge},
        {"cameras", "cameras [--virtual-camera[=SOURCE]]",
         "Lists every camera found: device path, name, VID, PID and sizes. Status 1 when\n"
         "none is found.\n"
         "  --virtual-camera[=SOURCE]  add the virtual camera playing the sample scenes, or\n"
         "                             SOURCE: a picture, a folder of pictures or a video\n",
         RunCameras},
        {"capture",
         "capture [--virtual-camera[=SOURCE]] [--smart | --interval SECONDS] [--count N] "
         "[--seconds S] [--profile FILE]",
         "Starts the document camera as the program does and captures, printing the saved\n"
         "paths: once (N times with --count), or continuously until N captures, S seconds\n"
         "or Ctrl-C. Merge and document modes are refused.\n"
         "  --virtual-camera[=SOURCE]  as for cameras\n"
         "  --smart                    capture each new page once it lies still under the\n"
         "                             camera; a bare desk or the same page is not captured\n"
         "  --interval SECONDS         capture every SECONDS, 0..3600 (the timed mode)\n"
         "  --count N                  captures, 1..1000000 (default 1 without a mode)\n"
         "  --seconds S                with --smart or --interval: stop after S seconds\n"
         "  --profile FILE             the OEM profile (default: data.dat as found)\n",
         RunCapture},
        {"record",
         "record [--virtual-camera[=SOURCE]] --seconds S [--encoder NAME] [--name NAME] "
         "[--profile FILE]",
         "Records the document camera to the next output name + .avi.\n"
         "  --seconds S                length, more than 0 and at most 86400\n"
         "  --encoder NAME             FFmpeg encoder (default mpeg4)\n"
         "  --name NAME                the file name for naming scheme 2\n"
         "  --virtual-camera[=SOURCE], --profile FILE   as for capture\n",
         RunRecord},
    };
    return commands;
}

// A linear search by exact name. An unknown name does not fail but falls back to the first entry,
// detect.
const CommandEntry& CommandNamed(const std::string& name) {
    for (const CommandEntry& command : Commands()) {
        if (name == command.name) return command;
    }
    return Commands().front();
}

void PrintCommandUsage(const CommandEntry& command, std::ostream& out, bool full) {
    // Every usage line ends with the two common options, since each command accepts them on top of
    // its own.
    out << "usage: velmora-cli " << command.usage
        << " [--config FILE] [--set SECTION/Key=VALUE]...\n";
    // The full form adds the command's own help text, followed by the shared text about the common
    // options and the exit statuses.
    if (full) out << command.help << kCommonHelp;
}

// Writes only the short usage line and a pointer to --help, both on the error stream. It returns 2
// so the caller can pass that straight on as the exit status for wrong arguments.
int UsageError(const std::string& command, std::ostream& err) {
    PrintCommandUsage(CommandNamed(command), err, false);
    err << "(velmora-cli " << command << " --help for more)\n";
    return 2;
}

namespace {

// The program-level usage: one line per command and, when `full` is set, the common options and
// every settings key.
void PrintUsage(std::ostream& out, bool full) {
    out << "usage: velmora-cli COMMAND [OPTIONS] [--config FILE] [--set SECTION/Key=VALUE]...\n";
    for (const CommandEntry& command : Commands()) out << "  velmora-cli " << command.usage << "\n";
    if (!full) return;
    out << "\n"
        << kCommonHelp << "For one command's options: velmora-cli COMMAND --help\n\n"
        << "Keys of the settings file (SECTION/Key: values):\n";
    for (const SettingKey& key : SettingKeys()) {
        out << "  " << key.section << "/" << key.key << ": " << key.values << "\n";
    }
}

}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    // With no command (argv {"velmora-cli"}, size 1), the short usage goes to the error stream
    // with status 2. With "-h" or "--help" as the first argument, the full usage goes to the
    // output stream with status 0.
    if (argv.size() < 2 || argv[1] == "--help" || argv[1] == "-h") {
        PrintUsage(argv.size() < 2 ? err : out, argv.size() >= 2);
        return argv.size() < 2 ? 2 : 0;
    }
    for (const CommandEntry& command : Commands()) {
        if (argv[1] == command.name) {
            // The program and command names are dropped here, so each command sees only its own
            // options and operands.
            CommandContext context{{argv.begin() + 2, argv.end()}, out, err};
            // Help is handled before the command runs, so a help request loads no settings and
            // starts no camera.
            if (AsksForHelp(context.args)) {
                PrintCommandUsage(command, out, true);
                return 0;
            }
            return command.run(context);
        }
    }
    // Any first argument that matches no command ends up here with status 2, including an option
    // in the command's place such as "--version".
    err << "velmora-cli: unknown command '" << argv[1] << "'\n";
    PrintUsage(err, false);
    return 2;
}

}  // namespace velmora::cli
