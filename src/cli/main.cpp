/*
 * Sets up the process, then hands every argument, program name included, to RunCli.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/process_setup.h"

int main(int argc, char** argv) {
    velmora::cli::ConfigureProcess();
    std::vector<std::string> args(argv, argv + argc);
    return velmora::cli::RunCli(args, std::cout, std::cerr);
}
