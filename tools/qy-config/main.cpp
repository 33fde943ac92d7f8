// qy-config: the configuration-utility stand-in. It loads a server's configuration library through the
// registry and lists, registers, edits, removes and duplicates its records. See config_commands.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/qy-config/config_commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qy::cfgtool::RunConfigTool(args, std::cout, std::cerr);
}
