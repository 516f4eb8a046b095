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
    const char* usage;  // one line: the command and its options
    const char* help;   // what it does and what each of its own options means
    CommandFunction run;
};

// Every subcommand of velmora-cli, in the order the help lists them.
const std::vector<CommandEntry>& Commands();

// Prints "usage: velmora-cli USAGE" for the command, and its help after it
// when `full`.
void PrintCommandUsage(const CommandEntry& command, std::ostream& out, bool full);

// The entry of a command; its usage goes to `err` with exit status 2 when
// a command finds its arguments wrong.
const CommandEntry& CommandNamed(const std::string& name);
int UsageError(const std::string& command, std::ostream& err);

// Runs argv[1] with the remaining arguments. "--help" or "-h" anywhere in a
// command's arguments prints its help and does nothing else.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
