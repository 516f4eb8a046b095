#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return velmora::cli::RunCli(args, std::cout, std::cerr);
}
