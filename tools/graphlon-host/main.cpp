// graphlon-host: a Graphlon process in a terminal, for the bridge libraries. See host_steps.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/graphlon-host/host_steps.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qy::graphlonhost::RunSteps(args, std::cout, std::cerr);
}
