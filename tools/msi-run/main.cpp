// msi-run: runs custom actions of a library on a setup package (see run_commands.h).
#include <iostream>
#include <string>
#include <vector>

#include "tools/msi-run/run_commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qy::msirun::Run(args, std::cout, std::cerr);
}
