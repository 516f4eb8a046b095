/*
 * Calls cli::RunCli in-process with string streams standing in for standard output and error, adds
 * the program name first, and splits the output into lines.
 */
#include "cli_run_fixture.h"

#include <sstream>

#include "cli/cli_command.h"

namespace velmora::test {

CliRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "velmora-cli");
    std::ostringstream out, err;
    CliRun run;
    run.status = cli::RunCli(args, out, err);
    run.out = out.str();
    run.err = err.str();
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
}

}  // namespace velmora::test
