#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora::cli {

// Arguments of one subcommand (without the program and command names) and
// the streams it talks to. Tests pass string streams.
struct CommandContext {
    std::vector<std::string> args;
    std::ostream& out;
    std::ostream& err;
};

// A subcommand returns the process exit status: 0 success, 1 failure, 2 usage.
using CommandFunction = int (*)(CommandContext& context);

struct CommandEntry {
    const char* name;
    const char* usage;
    CommandFunction run;
};

// Every subcommand of velmora-cli, in the order the help lists them.
const std::vector<CommandEntry>& Commands();

// Runs argv[1] with the remaining arguments.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
